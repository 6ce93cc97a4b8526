#pragma once

#include <cstdint>
#include <span>

/// The program's bitmap resources by id: .bmp files compiled into the program, registered by
/// the part that carries them (the shell registers the application's at start).
void registerBitmapResource(int id, std::span<const std::uint8_t> bmpFile);
/// The file of a resource; empty when none is registered under the id.
std::span<const std::uint8_t> findBitmapResource(int id);
