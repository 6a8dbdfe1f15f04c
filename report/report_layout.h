// The fixed lines of the report's layout, each held once by the program
// (inline), not once by every file that writes it.
#pragma once

// Above and below the title lines of every report section (52 characters).
inline constexpr char sectionFrameLine[] = "+--------------------------------------------------+";
// Above and below the banner of the screen and the header of the log
// (55 characters).
inline constexpr char asteriskLine[] = "*******************************************************";
