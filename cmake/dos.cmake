# CARDPEEK.COM: the same core built for DOS in real mode.
#
# g++ -m16 compiles the core and the DOS platform files freestanding, ld
# links them with platform/dos.ld into a flat image at offset 100h, and
# objcopy writes the .COM. Every DOS program of the project (CARDPEEK.COM
# and the test helpers) is made by cardpeek_dos_program(); after each link
# the size of the image and of its 64 KB segment (code, data, zeroed data
# and stack) is printed.
#
# Run as a script (cmake -P) with ELF and COM set, this file is the size
# report itself.

if(CMAKE_SCRIPT_MODE_FILE)
    execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot read the symbols of ${ELF}")
    endif()
    foreach(name __image_end __bss_start __bss_end __stack_bottom __stack_top _end)
        string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] ${name}\n" found "${symbols}")
        if(NOT found)
            message(FATAL_ERROR "${ELF} has no symbol ${name}")
        endif()
        math(EXPR ${name} "0x${CMAKE_MATCH_1}")
    endforeach()
    file(SIZE ${COM} fileSize)
    get_filename_component(comName ${COM} NAME)
    math(EXPR zeroed "${__bss_end} - ${__bss_start}")
    math(EXPR stack "${__stack_top} - ${__stack_bottom}")
    math(EXPR left "65536 - ${_end}")
    message(STATUS "${comName}: ${fileSize} bytes of code and data on disk; "
                   "in its 64 KB segment 256 (PSP) + ${fileSize} + ${zeroed} (zeroed data) + "
                   "${stack} (stack), with alignment ${_end} of 65536 bytes, ${left} left")
    return()
endif()

find_program(CARDPEEK_DOS_CXX NAMES g++ REQUIRED)
find_program(CARDPEEK_DOS_LD NAMES ld REQUIRED)
find_program(CARDPEEK_DOS_OBJCOPY NAMES objcopy REQUIRED)
find_program(CARDPEEK_DOS_NM NAMES nm REQUIRED)

set(CARDPEEK_DOS_CXX_FLAGS
    -std=c++20 -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -nostdlib -Os
    -fno-stack-protector -fno-asynchronous-unwind-tables -fno-threadsafe-statics
    -fcf-protection=none -fno-tree-loop-distribute-patterns
    -Wall -Wextra -Wpedantic)
set(CARDPEEK_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos.ld)
set(CARDPEEK_DOS_SIZE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

# The DOS platform files that every DOS program links, and those that
# CARDPEEK.COM adds.
set(CARDPEEK_DOS_BASE_SOURCES
    platform/dos_start.S
    platform/dos_interrupt.S
    platform/dos_command_tail.cpp
    platform/dos_machine.cpp
    platform/dos_services.cpp
    platform/dos_runtime.cpp
)
set(CARDPEEK_DOS_PROGRAM_SOURCES
    platform/dos_console.cpp
    platform/dos_main.cpp
)

# cardpeek_dos_program(<target> <output .COM path>
#                      SOURCES <files relative to the source tree>...
#                      [ASM_DEFINES <NAME=VALUE>...])
# Builds one .COM as part of the default build. ASM_DEFINES are handed to
# the assembler files only (the start-up code's test builds use them).
function(cardpeek_dos_program target output)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SOURCES;ASM_DEFINES")
    set(objectDir ${CMAKE_CURRENT_BINARY_DIR}/${target}.dos)
    set(asmDefines)
    foreach(define ${ARG_ASM_DEFINES})
        list(APPEND asmDefines -D${define})
    endforeach()
    set(objects)
    foreach(source ${ARG_SOURCES})
        string(REPLACE "/" "_" objectName ${source})
        set(object ${objectDir}/${objectName}.o)
        get_filename_component(extension ${source} LAST_EXT)
        if(extension STREQUAL ".S")
            set(compile ${CARDPEEK_DOS_CXX} -m16 -march=i386 ${asmDefines}
                        -Wa,-al=${objectDir}/${objectName}.lst)
        else()
            set(compile ${CARDPEEK_DOS_CXX} ${CARDPEEK_DOS_CXX_FLAGS})
        endif()
        add_custom_command(
            OUTPUT ${object}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${objectDir}
            COMMAND ${compile} -I${CMAKE_SOURCE_DIR} -MD -MF ${object}.d
                    -c ${CMAKE_SOURCE_DIR}/${source} -o ${object}
            DEPENDS ${CMAKE_SOURCE_DIR}/${source}
            DEPFILE ${object}.d
            COMMENT "DOS: compiling ${source} for ${target}"
            VERBATIM)
        list(APPEND objects ${object})
    endforeach()
    set(elf ${objectDir}/${target}.elf)
    add_custom_command(
        OUTPUT ${output}
        BYPRODUCTS ${elf} ${objectDir}/${target}.map
        COMMAND ${CARDPEEK_DOS_LD} -m elf_i386 --no-warn-rwx-segments
                -T ${CARDPEEK_DOS_LINKER_SCRIPT} -Map=${objectDir}/${target}.map
                -o ${elf} ${objects}
        COMMAND ${CARDPEEK_DOS_OBJCOPY} -O binary ${elf} ${output}
        COMMAND ${CMAKE_COMMAND} -DNM=${CARDPEEK_DOS_NM} -DELF=${elf} -DCOM=${output}
                -P ${CARDPEEK_DOS_SIZE_SCRIPT}
        DEPENDS ${objects} ${CARDPEEK_DOS_LINKER_SCRIPT}
        COMMENT "DOS: linking ${output}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

set(CARDPEEK_COM ${CMAKE_BINARY_DIR}/CARDPEEK.COM)
cardpeek_dos_program(cardpeek_com ${CARDPEEK_COM}
    SOURCES ${CARDPEEK_DOS_BASE_SOURCES} ${CARDPEEK_DOS_PROGRAM_SOURCES} ${CARDPEEK_CORE_SOURCES})

# Installed as data, to be copied to the PC that runs it.
install(FILES ${CARDPEEK_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/cardpeek)
