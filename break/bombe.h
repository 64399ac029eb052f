// The Bombe with the diagonal board: for a crib at a place in the message,
// every wheel order and rotor setting is tested against the menu the crib
// makes; each stop becomes a key whose plugboard is completed by a climb
// over the whole message.
#pragma once

#include "break/search.h"

namespace tromlex::breaking {

// Runs the Bombe over this run's units; their candidates go into control.
void RunBombe(const std::vector<std::uint8_t>& cipher, const SearchSpace& space,
              const SearchOptions& options, SearchControl& control);
std::size_t BombeUnitCount(const std::vector<std::uint8_t>& cipher, const SearchSpace& space,
                           const SearchOptions& options);

// A menu: the crib's letters a[j] and the ciphertext's b[j] joined by
// edge j, each letter's edges listed, and the letter the hypotheses are made
// at (the best connected).
struct Menu {
  int edgeStart[27] = {};
  std::uint8_t other[128] = {};
  std::uint8_t edgeOf[128] = {};
  int test = 0;
};
Menu BuildMenu(const std::uint8_t* a, const std::uint8_t* b, int count);

// One test of the menu with perms[j] (26 entries) on edge j. Returns true
// on a stop and writes the letters it deduces into plug (an involution,
// letters not deduced left unplugged) and their set into known; untested
// holds the hypotheses at the test letter still open (those a closure lit
// are taken out).
bool TestMenu(const Menu& menu, const std::uint8_t* const* perms, std::uint32_t& untested,
              std::uint8_t (&plug)[26], std::uint32_t& known);

}  // namespace tromlex::breaking
