// Builds Tesmar move scores for test fixtures from games written as UCI moves,
// replaying them on the program's own Position so that every code names the
// slot the decoder will look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes a game given as UCI moves ("e2e4", "e7e8n") into Tesmar score bytes, ending with 255,
// replaying on the project's Position so slots match what the decoder assumes.
// Uses the one-byte codes normally; falls back to word mode (250, words, 0 0) for a move
// the one-byte codes cannot name. Returns false for an unplayable move.
bool encode_uci_game(const std::vector<std::string>& uci_moves, std::vector<uint8_t>& score);
