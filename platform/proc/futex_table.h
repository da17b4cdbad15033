// The kernel's table of sleeping threads for a program that runs thousands of them.
//
// Since Linux 6.16 a program's private futexes (every mutex, condition variable and
// wake-up word its threads sleep on) are kept in a table of its own, sized by the
// number of processors, not of threads: 32 rows on 8 processors. With 2000 poll threads
// asleep each row holds some 60 of them, and every wake-up walks its row under a lock
// the others contend for; that walk was a tenth of the poll threads' processor time.
// The program asks for a table with a row for every two threads or so. Older kernels
// have no such table and leave the call unanswered, which is fine.
#pragma once

namespace plat {

// Before the threads are started: a table of at least `threads` rows (a power of two).
// False when the kernel keeps no table per program or refused.
bool SizeFutexTableFor(int threads);

}  // namespace plat
