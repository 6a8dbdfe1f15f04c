# The ways an include can run upward unseen, one tree each for the include
# check (check_include_layers.cmake): the file, its text and the one line the
# check must give. Every tree also holds the includes that run downward in
# every spelling the check reads, which it must let pass. Included by
# tests/CMakeLists.txt for the list of cases; run as a script for one case:
#
#   cmake -DCASE=... -DSCRATCH_DIR=... -P this file

set(include_check_cases
    parent_folders      # a name through "..", beside the including file
    dot_dot_in_the_name # a name through ".." from the tree's top
    angle_brackets      # <...> instead of "..."
    macro               # the name in a macro
    hpp_header          # a header whose name ends in .hpp
    format_includes_crc # the CRC tables, which only platform/ may include from below
    host_includes_dos   # one platform including the other
    shared_includes_host # platform/'s shared files including one platform
    comment_before_the_name
    digraph
    header_unit_import
    symbolic_link
    downward_only)

set(parent_folders_file platform/host/up.cpp)
set(parent_folders_text "#include \"../../driver/x.h\"\n")
set(parent_folders_line "platform/host/up.cpp includes driver/x.h (written \"../../driver/x.h\")")

set(dot_dot_in_the_name_file fdcrom/up.cpp)
set(dot_dot_in_the_name_text "#include \"platform/../rommap/x.h\"\n")
set(dot_dot_in_the_name_line "fdcrom/up.cpp includes rommap/x.h (written \"platform/../rommap/x.h\")")

set(angle_brackets_file board/up.cpp)
set(angle_brackets_text "#include <stdint.h>\n#include <driver/x.h>\n")
set(angle_brackets_line "board/up.cpp includes driver/x.h")

set(macro_file checksum/up.cpp)
set(macro_text "#define UPWARD \"driver/x.h\"\n#include UPWARD\n")
set(macro_line "checksum/up.cpp includes a file it does not name (#include UPWARD): write the name out")

set(hpp_header_file report/up.hpp)
set(hpp_header_text "#pragma once\n#include \"board/x.h\"\n")
set(hpp_header_line "report/up.hpp includes board/x.h")

set(format_includes_crc_file format/up.cpp)
set(format_includes_crc_text "#include \"checksum/crc32_table.h\"\n")
set(format_includes_crc_line "format/up.cpp includes checksum/crc32_table.h")

set(host_includes_dos_file platform/host/up.cpp)
set(host_includes_dos_text "#include \"platform/dos/x.h\"\n")
set(host_includes_dos_line "platform/host/up.cpp includes platform/dos/x.h")

set(shared_includes_host_file platform/up.h)
set(shared_includes_host_text "#include \"host/x.h\"\n")
set(shared_includes_host_line "platform/up.h includes platform/host/x.h (written \"host/x.h\")")

set(comment_before_the_name_file board/up.cpp)
set(comment_before_the_name_text "#/* the driver */include /* its header */ \"driver/x.h\"\n")
set(comment_before_the_name_line "board/up.cpp includes driver/x.h")

set(digraph_file board/up.cpp)
set(digraph_text "%:include \"fdcrom/x.h\"\n")
set(digraph_line "board/up.cpp includes fdcrom/x.h")

set(header_unit_import_file report/up.cpp)
set(header_unit_import_text "import \"driver/x.h\";\n")
set(header_unit_import_line "report/up.cpp includes driver/x.h")

set(symbolic_link_file report/up.cpp)
set(symbolic_link_text "#include \"report/alias.h\"\n")
set(symbolic_link_line "report/up.cpp includes driver/x.h (written \"report/alias.h\")")

set(downward_only_file driver/up.cpp)
set(downward_only_text "#include \"rommap/x.h\"\n#include <platform/platform.h>\n")
set(downward_only_line "")

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    return()
endif()
cmake_minimum_required(VERSION 3.25)

if(NOT CASE IN_LIST include_check_cases)
    message(FATAL_ERROR "no include check case \"${CASE}\"")
endif()
set(tree ${SCRATCH_DIR}/${CASE})
file(REMOVE_RECURSE ${tree})
# The headers that the cases name, and includes that run downward in every
# spelling: beside the file, through "..", in angle brackets, a system
# header, the CRC tables from a platform, an assembler source.
foreach(header driver/x.h rommap/x.h board/x.h fdcrom/x.h platform/dos/x.h platform/host/x.h
               platform/platform.h checksum/crc32_table.h checksum/crc32_slices.h
               platform/dos/register_convention.h)
    file(WRITE ${tree}/${header} "#pragma once\n")
endforeach()
file(WRITE ${tree}/fdcrom/down.cpp
     "#include \"x.h\"\n#include \"../board/x.h\"\n# include <stdint.h>\n#include <checksum/crc32_table.h>\n")
file(WRITE ${tree}/platform/host/down.cpp
     "#include \"checksum/crc32_slices.h\"\n#include \"../platform.h\"\n#include \"x.h\"\n")
file(WRITE ${tree}/platform/dos/down.S "#include \"register_convention.h\"\n")
file(MAKE_DIRECTORY ${tree}/report)
file(CREATE_LINK ../driver/x.h ${tree}/report/alias.h SYMBOLIC)

file(WRITE ${tree}/${${CASE}_file} "${${CASE}_text}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CMAKE_CURRENT_LIST_DIR}/check_include_layers.cmake
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
set(expected "${${CASE}_line}")
if(expected STREQUAL "")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the include check refused includes that run downward:\n${out}${err}")
    endif()
else()
    string(REGEX REPLACE "^.*includes that run upward:\n" "" given "${err}")
    string(STRIP "${given}" given)
    if(result EQUAL 0 OR NOT given STREQUAL expected)
        message(FATAL_ERROR "the include check was to say only\n  ${expected}\nbut said\n${out}${err}")
    endif()
endif()
file(REMOVE_RECURSE ${tree})
message(STATUS "${CASE}: the include check says what it must")
