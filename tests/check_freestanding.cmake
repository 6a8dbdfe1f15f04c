# Compiles every core source as the DOS build does (COMPILER, and FLAGS with
# "|" between the flags), into a scratch directory, and fails on the first
# error or warning.
include(${SOURCE_DIR}/core_sources.cmake)
string(REPLACE "|" ";" flags "${FLAGS}")
set(scratch ${CMAKE_CURRENT_BINARY_DIR}/freestanding_dos)
file(MAKE_DIRECTORY ${scratch})
foreach(source ${CARDPEEK_CORE_SOURCES} ${CARDPEEK_MAP_SOURCES})
    get_filename_component(name ${source} NAME_WE)
    execute_process(
        COMMAND ${COMPILER} ${flags} -I${SOURCE_DIR} -S ${SOURCE_DIR}/${source}
                -o ${scratch}/${name}.s
        RESULT_VARIABLE result
        ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${source} does not compile freestanding for DOS:\n${errors}")
    endif()
endforeach()
message(STATUS "all core sources compile freestanding for DOS")
