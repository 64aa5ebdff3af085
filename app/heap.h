#pragma once
// The allocator's settings for the frame loop (glibc). Drawing the overlay text makes the GL
// allocate and free blocks of a few hundred kilobytes at the top of the heap, over and over; by
// default glibc gives that memory back to the system at every free and the next block faults it
// in again: about forty brk calls and well over a thousand page faults a frame. Kept, the same
// memory is reused frame after frame.
// Called once, first thing in main, before anything of note is allocated; it changes no GL call.

void keepHeapBetweenFrames();
