// --rom-map (rom_map_option.cpp), for the program's main.
#pragma once

// Writes the map of the composed snapshot's expansion ROMs to standard
// output, as text or as JSON; an error ends the run as a runtime error.
void printRomMap(bool json);
