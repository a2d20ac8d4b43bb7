// Builds master blocks and area images from a readable description, so that
// tests and the demo image say what they hold instead of hiding it in hex.
//
// One directive per line; '#' starts a comment; numbers are decimal or 0x hex.
//   fill B                 every byte of the master block becomes B (default 0xFF)
//   sectors N              the image holds N sectors (default 496)
//   size N                 the image holds N bytes (at least 4096)
//   file J "NAME" S0 S1 .. entry J is live with NAME; its chain runs S0, S1, ..
//                          (FAT[S0] = S1, .., FAT[last] = FAT_END)
//   file J "NAME" empty    entry J is live with NAME and has no sectors
//   name J "NAME"          entry J's name bytes only (up to 32, no 0x00 added
//                          when the name fills them)
//   first J V              entry J's firstSector
//   live J B               byte 0 of entry J
//   fat I V                FAT entry I; I may be a range A-B; V a number or
//                          system, invalid, end, free
//   byte OFF B [B ..]      raw bytes of the master block from offset OFF
//   data S "TEXT"          sector S (1..) of the image begins with TEXT; the
//                          rest of it keeps what it held
//   pattern S              sector S (1..), S a number or a range A-B, holds
//                          the pattern: bytes 0 and 1 are S (little-endian),
//                          byte k from 2 on is (7 * S + k) mod 256
// Names and TEXT are taken as bytes; "\xNN", "\\" and "\"" are the escapes.
// Sectors of the image beyond the master block hold the byte 0x00 unless
// data or pattern fills them; those two apply after every other line, so
// a later "sectors" still decides whether their sector is in the image.
#pragma once

#include <string>
#include <vector>

#include "master_block.h"

// Returns false and a message naming the line when the description is bad.
bool BuildImage(const std::string& description, std::vector<unsigned char>& image,
                std::string& error);

// For tests: throws std::invalid_argument on a bad description.
std::vector<unsigned char> BuildImageOrThrow(const std::string& description);
MasterBlock BuildMasterBlock(const std::string& description);

// Byte k of sector s under the pattern directive, for tests that check
// content byte for byte.
unsigned char PatternByte(int sector, int k);
