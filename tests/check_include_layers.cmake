# The folders' layers, read off the include lines of every source under
# SOURCE_DIR: each folder may include only the folders below it. From the
# top: programs/ (each program's main), driver/ (the run order), the
# sections board/, fdcrom/ and rommap/, then checksum/, report/ (the output
# channel, the run flags, the report's layout), format/ and platform/ (the
# services). The one exception: the CRC-32 tables of checksum/, constant
# data that include nothing above them, which the platforms' CRC loops over
# far memory use as well. Fails with one line per include that runs upward.
cmake_minimum_required(VERSION 3.25)
set(above_services driver/ board/ fdcrom/ rommap/ checksum/ report/ programs/)
set(above_sections driver/ programs/)
set(forbidden_platform ${above_services})
set(forbidden_format ${above_services})
set(forbidden_report driver/ board/ fdcrom/ rommap/ checksum/ programs/)
set(forbidden_checksum driver/ board/ fdcrom/ rommap/ programs/)
set(forbidden_board ${above_sections})
set(forbidden_fdcrom ${above_sections})
set(forbidden_rommap ${above_sections})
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
