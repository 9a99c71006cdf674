#pragma once
// Mutations for libFuzzer's custom mutator hook, built on its own byte-level
// mutations (LLVMFuzzerMutate). Most of a mutated picture would stop at
// the first chunk checksum it no longer matches, and most of a mutated
// archive at a member offset that no longer points at its member; these
// carry a mutation past both, and leave the rest as libFuzzer made them so
// that the checksum and layout tests themselves stay fuzzed.

#include <cstddef>
#include <cstdint>

std::size_t mutatePicture(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed);
// One member mutated (inflated first where it was deflated) and packed
// back, stored, with every size, offset and CRC of the zip made to fit.
std::size_t mutateArchive(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed);
