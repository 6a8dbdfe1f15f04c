# The folders' layers, read off the include lines of every source under
# SOURCE_DIR: each folder may include only the folders below it. From the
# top: programs/ (each program's main and its host-only parts), driver/ (the run order), the
# sections rommap/, fdcrom/ and board/ (the map uses both report sections'
# knowledge, sections 3 and 4 that of section 2), then checksum/, report/
# (the output channel, the run flags, the report's layout), and at the
# bottom format/ and platform/ (the text type and the services, which use
# each other). The one exception: the CRC-32 tables of checksum/, constant
# data that include nothing above them, which the platforms' CRC loops over
# far memory use as well. Fails with one line per include that runs upward.
cmake_minimum_required(VERSION 3.25)
set(above_services driver/ rommap/ fdcrom/ board/ checksum/ report/ programs/)
set(forbidden_platform ${above_services})
set(forbidden_format ${above_services})
set(forbidden_report driver/ rommap/ fdcrom/ board/ checksum/ programs/)
set(forbidden_checksum driver/ rommap/ fdcrom/ board/ programs/)
set(forbidden_board driver/ rommap/ fdcrom/ programs/)
set(forbidden_fdcrom driver/ rommap/ programs/)
set(forbidden_rommap driver/ programs/)
set(forbidden_driver programs/)
set(allowed checksum/crc32_table.h checksum/crc32_slices.h)

set(violations "")
foreach(folder platform format report checksum board fdcrom rommap driver)
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
         ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.S)
    foreach(source ${sources})
        file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line ${includes})
            string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
            foreach(prefix ${forbidden_${folder}})
                string(FIND "${included}" "${prefix}" at)
                if(at EQUAL 0 AND NOT included IN_LIST allowed)
                    string(APPEND violations "${source} includes ${included}\n")
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()
if(violations)
    message(FATAL_ERROR "includes that run upward:\n${violations}")
endif()
message(STATUS "every include runs downward")
