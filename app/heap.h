#pragma once
// The allocator's settings for the frame loop (glibc). Drawing the overlay text makes the GL
// allocate and free a few hundred kilobytes per frame at the top of the heap; by default glibc
// gives that memory back to the system at every free and the next frame faults it in again, about
// fifty brk calls and their page faults a frame. Kept, the same memory is reused frame after frame.
// Called once, first thing in main, before anything of note is allocated; it changes no GL call.

void keepHeapBetweenFrames();
