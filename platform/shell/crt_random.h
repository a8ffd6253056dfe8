// The pseudo-random generator of the C run time the program was written for:
// values 0 to 32767, one sequence per thread, seeded with 1 until crt_srand.
// The program's arithmetic on random numbers relies on that range; a private
// generator also keeps the process-wide rand() state untouched.
#pragma once

namespace platform {

constexpr int CRT_RAND_MAX = 32767;

void crt_srand(unsigned seed);
int crt_rand();

}  // namespace platform
