// The program's one random generator: values 0..32767 from the classic 15-bit linear congruential form,
// so a seed gives the same sequence on every C library. Seeded once at start-up; tests seed it themselves.
#pragma once

// Restarts the sequence from the seed (the state before the first seed is 1).
void SeedRandom(unsigned seed);

// The next value, 0 to 32767.
int Random();
