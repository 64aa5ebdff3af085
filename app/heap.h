#pragma once
// The allocator's settings for the frame loop (glibc). Drawing the overlay text makes the GL grow
// the top of the heap by about 2 MB and free it again, several times a frame; by default glibc
// gives that memory back to the system each time and the next growth faults it in again: about
// forty brk calls and well over a thousand page faults a frame. Kept, the same memory is reused
// frame after frame.
// Called once, first thing in main, before anything of note is allocated; it changes no GL call.

void keepHeapBetweenFrames();
