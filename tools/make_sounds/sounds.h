// The makers of the show's sounds, one per file. Each returns its raw mix at an arbitrary level;
// main.cpp finishes (DC, fades) and levels every one the same way before encoding.
#pragma once

#include "synth.h"

namespace sounds {

// Fireworks, all mono (the show pans them and plays them at 0.5 to 2 times their rate).
synth::Sound ground_thump();    // sound-0: a deep, soft whoomp, 1 s
synth::Sound arcing_whistle();  // sound-1: a rising swish ending in a small pop, 0.8 s
synth::Sound great_burst_a();   // sound-2: a big bang with rumble and a dense crackle, 3.4 s
synth::Sound great_burst_b();   // sound-3: a brighter bang, two echoes, coarser crackle, 3.8 s
synth::Sound chain_a();         // sound-4: 15 crisp high pops 60 ms apart, 1.6 s
synth::Sound chain_b();         // sound-5: 20 lower, rounder pops 60 ms apart, 1.9 s
synth::Sound fountain();        // sound-6: a sizzling spray that fades, 4.5 s

// The sequence's own sounds, stereo.
synth::Sound snow_footsteps();  // 20 s of steps in dry snow, slowing and fading
synth::Sound snow_music();      // a celesta waltz over a soft pad in G major, 24 s
synth::Sound church_bells();    // four bells rung in rounds, then ringing out, 44 s

}  // namespace sounds
