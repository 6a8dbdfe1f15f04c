// The fixed lines of the report's layout.
#pragma once

// Above and below the title lines of every report section (52 characters).
constexpr char sectionFrameLine[] = "+--------------------------------------------------+";
// Above and below the banner of the screen and the header of the log
// (55 characters).
constexpr char asteriskLine[] = "*******************************************************";
