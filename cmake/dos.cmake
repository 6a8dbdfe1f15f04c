# CARDPEEK.COM: the same core built for DOS in real mode, for any 8088 or
# later processor.
#
# No compiler for the 8086 is at hand, so the C++ goes the long way:
#   clang++ --target=msp430 -S   C++ to MSP430 assembly (a 16-bit machine
#                                with 16-bit int and pointers)
#   tools/msp430_to_8086/translate.py   MSP430 to 8086 assembly
#   as --32                      the 8086 code (.code16, .arch i8086: the
#                                assembler refuses any later instruction)
# The start-up code, the interrupt calls, the reads of far memory and the
# runtime helpers are 8086 assembly (platform/dos/*.S). ld links it all with
# platform/dos/dos.ld into a flat image at offset 100h of one segment, objcopy
# writes the .COM, and the size of the image and of its 64 KB segment (code,
# data, zeroed data and stack) is printed. CARDPEEK.COM and CARDMAP.COM
# themselves are that image packed behind an unpacker
# (tools/pack_com/pack_com.py), as a floppy is slow to deliver it. Every DOS
# program of the project (CARDPEEK.COM, CARDMAP.COM and the test helpers) is
# made by cardpeek_dos_program(); each compiled function and object has a
# section of its own, and the link drops those that nothing uses. So has each
# function of the assembly files (a section .text. and its name; entries that
# share code share one), so that CARDPEEK.COM carries no runtime helper that
# only the test programs call. The assembly files go through the C
# preprocessor first: they include platform/dos/register_convention.h, for
# the names and offsets that they share with the C++ code.
#
# Run as a script (cmake -P) with NM, ELF and COM set, this file is the
# size report itself.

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

find_program(CARDPEEK_DOS_CLANG NAMES clang++ clang++-14)
find_program(CARDPEEK_DOS_AS NAMES as)
find_program(CARDPEEK_DOS_LD NAMES ld)
find_program(CARDPEEK_DOS_OBJCOPY NAMES objcopy)
find_program(CARDPEEK_DOS_NM NAMES nm)
find_package(Python3 COMPONENTS Interpreter)
set(CARDPEEK_DOS_AVAILABLE OFF)
if(NOT CARDPEEK_DOS_CLANG OR NOT CARDPEEK_DOS_AS OR NOT CARDPEEK_DOS_LD OR
   NOT CARDPEEK_DOS_OBJCOPY OR NOT CARDPEEK_DOS_NM OR NOT Python3_Interpreter_FOUND)
    message(WARNING "CARDPEEK.COM is not built: it needs clang, binutils and python3 "
                    "(apt-get install clang binutils python3)")
    return()
endif()
set(CARDPEEK_DOS_AVAILABLE ON)

include(${CMAKE_CURRENT_LIST_DIR}/dos_flags.cmake)
set(CARDPEEK_DOS_TRANSLATOR ${CMAKE_SOURCE_DIR}/tools/msp430_to_8086/translate.py)
set(CARDPEEK_DOS_SIZE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(CARDPEEK_DOS_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/platform/dos/dos.ld)
# The assembler's options for every 8086 object: its listing (macro
# expansions shown, false conditionals left out, every byte and whole source
# lines shown) is read by the disassembly check.
set(CARDPEEK_DOS_AS_FLAGS --32 --listing-cont-lines=100000 --listing-rhs-width=2000)

# cardpeek_dos_assemble_commands(<variable> <source> <base> [DEPFILE <file>])
# Sets <variable> to the commands (for add_custom_command) that assemble one
# 8086 assembly file as every DOS program's are: through the C preprocessor
# (the files include platform/dos/register_convention.h) into <base>.s, then
# the assembler into <base>.o with its listing <base>.lst. DEPFILE: the
# preprocessor writes the headers it read there.
function(cardpeek_dos_assemble_commands variable source base)
    cmake_parse_arguments(PARSE_ARGV 3 ARG "" "DEPFILE" "")
    set(depend)
    if(ARG_DEPFILE)
        set(depend -MD -MF ${ARG_DEPFILE} -MT ${base}.o)
    endif()
    set(${variable}
        COMMAND ${CARDPEEK_DOS_CLANG} -E -x assembler-with-cpp -P ${depend} ${source} -o ${base}.s
        COMMAND ${CARDPEEK_DOS_AS} ${CARDPEEK_DOS_AS_FLAGS} -aclm=${base}.lst -o ${base}.o ${base}.s
        PARENT_SCOPE)
endfunction()

# The DOS platform files that every DOS program links, and those that
# CARDPEEK.COM adds, with its main (programs/cardpeek_com/).
set(CARDPEEK_DOS_BASE_SOURCES
    platform/dos/start.S
    platform/dos/interrupt.S
    platform/dos/machine.S
    platform/dos/runtime.S
    platform/dos/command_tail.cpp
    platform/dos/services.cpp
    platform/output_buffer.cpp
)
set(CARDPEEK_DOS_PROGRAM_SOURCES
    platform/dos/console.cpp
    platform/dos/far_bytes.cpp
    platform/dos/far_bytes.S
    programs/cardpeek_com/main.cpp
    platform/dos/video.S
)
# CARDMAP.COM: the platform of CARDPEEK.COM with a main of its own
# (programs/cardmap_com/), and the core with the ROM map.
set(CARDPEEK_CARDMAP_SOURCES ${CARDPEEK_DOS_PROGRAM_SOURCES})
list(REMOVE_ITEM CARDPEEK_CARDMAP_SOURCES programs/cardpeek_com/main.cpp)
list(APPEND CARDPEEK_CARDMAP_SOURCES programs/cardmap_com/main.cpp)

# cardpeek_dos_program(<target> <output .COM path> [PACKED] [STACK <bytes>]
#                      SOURCES <files relative to the source tree>...)
# Builds one DOS program as part of the default build; its linked ELF stays
# in <build>/<target>.dos/<target>.elf with its link map <target>.map, and
# each object X.o with the assembler's listing X.lst (macro expansions
# shown, false conditionals left out, every byte and whole source lines
# shown: CARDPEEK_DOS_AS_FLAGS), for the disassembly check. PACKED: the .COM is the image packed
# by tools/pack_com/pack_com.py behind the unpacker of
# platform/dos/unpack_*.S, and the image itself stays in
# <build>/<target>.dos/<target>.img. A program that is not packed has its
# functions' saves and restores of the callee-saved registers translated
# as calls of the runtime's shared code (translate.py --shared-saves): a
# smaller image, where the packer would pack the pushes and pops of each
# function better than the calls. STACK: the stack's size in bytes, in
# place of the linker script's 8 KB, for a program whose code and data
# leave less room in its 64 KB (the DOS stack test checks the headroom).
function(cardpeek_dos_program target output)
    cmake_parse_arguments(PARSE_ARGV 2 ARG "PACKED" "STACK" "SOURCES")
    set(stackOption)
    if(ARG_STACK)
        set(stackOption --defsym=STACK_SIZE=${ARG_STACK})
    endif()
    set(objectDir ${CMAKE_CURRENT_BINARY_DIR}/${target}.dos)
    set(packedOutput ${output})
    set(translatorOptions --shared-saves)
    if(ARG_PACKED)
        set(output ${objectDir}/${target}.img)
        set(translatorOptions)
    endif()
    set(objects)
    foreach(source ${ARG_SOURCES})
        string(REPLACE "/" "_" objectName ${source})
        set(base ${objectDir}/${objectName})
        set(object ${base}.o)
        get_filename_component(extension ${source} LAST_EXT)
        if(extension STREQUAL ".S")
            cardpeek_dos_assemble_commands(assemble ${CMAKE_SOURCE_DIR}/${source} ${base}
                DEPFILE ${object}.d)
            add_custom_command(
                OUTPUT ${object}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${objectDir}
                ${assemble}
                DEPENDS ${CMAKE_SOURCE_DIR}/${source}
                DEPFILE ${object}.d
                COMMENT "DOS: assembling ${source} for ${target}"
                VERBATIM)
        else()
            add_custom_command(
                OUTPUT ${object}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${objectDir}
                COMMAND ${CARDPEEK_DOS_CLANG} ${CARDPEEK_DOS_CXX_FLAGS} -I${CMAKE_SOURCE_DIR}
                        -MD -MF ${object}.d -MT ${object} -S ${CMAKE_SOURCE_DIR}/${source}
                        -o ${base}.msp430.s
                COMMAND ${Python3_EXECUTABLE} ${CARDPEEK_DOS_TRANSLATOR} ${translatorOptions}
                        ${base}.msp430.s ${base}.8086.s
                COMMAND ${CARDPEEK_DOS_AS} ${CARDPEEK_DOS_AS_FLAGS} -aclm=${base}.lst
                        -o ${object} ${base}.8086.s
                DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CARDPEEK_DOS_TRANSLATOR}
                DEPFILE ${object}.d
                COMMENT "DOS: compiling ${source} for ${target}"
                VERBATIM)
        endif()
        list(APPEND objects ${object})
    endforeach()
    set(elf ${objectDir}/${target}.elf)
    add_custom_command(
        OUTPUT ${output}
        BYPRODUCTS ${elf} ${objectDir}/${target}.map
        COMMAND ${CARDPEEK_DOS_LD} -m elf_i386 --no-warn-rwx-segments --gc-sections ${stackOption}
                -T ${CARDPEEK_DOS_LINKER_SCRIPT} -Map=${objectDir}/${target}.map
                -o ${elf} ${objects}
        COMMAND ${CARDPEEK_DOS_OBJCOPY} -O binary ${elf} ${output}
        COMMAND ${CMAKE_COMMAND} -DNM=${CARDPEEK_DOS_NM} -DELF=${elf} -DCOM=${output}
                -P ${CARDPEEK_DOS_SIZE_SCRIPT}
        DEPENDS ${objects} ${CARDPEEK_DOS_LINKER_SCRIPT}
        COMMENT "DOS: linking ${output}"
        VERBATIM)
    if(ARG_PACKED)
        set(unpacker ${CMAKE_BINARY_DIR}/dos_unpacker)
        add_custom_command(
            OUTPUT ${packedOutput}
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/pack_com/pack_com.py ${output}
                    ${unpacker}/unpack_entry.bin ${unpacker}/unpack_decoder.bin ${packedOutput}
            DEPENDS ${output} ${unpacker}/unpack_entry.bin ${unpacker}/unpack_decoder.bin
                    ${CMAKE_SOURCE_DIR}/tools/pack_com/pack_com.py
            COMMENT "DOS: packing ${packedOutput}"
            VERBATIM)
    endif()
    add_custom_target(${target} ALL DEPENDS ${packedOutput})
    if(ARG_PACKED)
        # The unpacker is made once, by its own target: a rule whose outputs
        # two targets list is run by each, and in a parallel build both
        # write the same files at once.
        add_dependencies(${target} dos_unpacker)
    endif()
endfunction()

# The unpacker of a packed program: its start code, linked at 100h, and
# the unpacker proper, which runs wherever it lies. Each has an ELF with its
# link map and its object's listing, for the disassembly check (the
# unpacker proper's linked at 0 for it alone).
set(unpacker ${CMAKE_BINARY_DIR}/dos_unpacker)
foreach(part unpack_entry unpack_decoder)
    set(base ${unpacker}/${part})
    if(part STREQUAL "unpack_entry")
        set(link ${CARDPEEK_DOS_LD} -m elf_i386 --no-warn-rwx-segments -N -Ttext=0x100 -e _start -Map=${base}.map
                 -o ${base}.elf ${base}.o)
        set(flat -j .rodata ${base}.elf)
    else()
        set(link ${CARDPEEK_DOS_LD} -m elf_i386 --no-warn-rwx-segments -N -Ttext=0 -e 0 -Map=${base}.map
                 -o ${base}.elf ${base}.o)
        set(flat ${base}.o)
    endif()
    cardpeek_dos_assemble_commands(assemble ${CMAKE_SOURCE_DIR}/platform/dos/${part}.S ${base})
    add_custom_command(
        OUTPUT ${base}.bin ${base}.o ${base}.elf
        COMMAND ${CMAKE_COMMAND} -E make_directory ${unpacker}
        ${assemble}
        COMMAND ${link}
        COMMAND ${CARDPEEK_DOS_OBJCOPY} -O binary -j .text ${flat} ${base}.bin
        DEPENDS ${CMAKE_SOURCE_DIR}/platform/dos/${part}.S ${CMAKE_SOURCE_DIR}/platform/dos/unpack_layout.h
        COMMENT "DOS: assembling ${part}.S"
        VERBATIM)
    list(APPEND unpackerFiles ${base}.bin)
endforeach()
add_custom_target(dos_unpacker DEPENDS ${unpackerFiles})

# CARDPEEK.COM runs the start-up buffer test in 8086 code
# (programs/cardpeek_com/self_test_passes.cpp in place of the driver's).
set(CARDPEEK_COM_CORE_SOURCES ${CARDPEEK_CORE_SOURCES})
list(REMOVE_ITEM CARDPEEK_COM_CORE_SOURCES driver/self_test_passes.cpp)
set(CARDPEEK_COM ${CMAKE_BINARY_DIR}/CARDPEEK.COM)
cardpeek_dos_program(cardpeek_com ${CARDPEEK_COM} PACKED
    SOURCES ${CARDPEEK_DOS_BASE_SOURCES} ${CARDPEEK_DOS_PROGRAM_SOURCES} ${CARDPEEK_COM_CORE_SOURCES}
            programs/cardpeek_com/self_test_passes.cpp platform/dos/buffer_test.S)
# The linked ELF where the tests and a reader find it.
add_custom_command(TARGET cardpeek_com POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/cardpeek_com.dos/cardpeek_com.elf
            ${CMAKE_BINARY_DIR}/cardpeek_dos.elf
    VERBATIM)

set(CARDPEEK_CARDMAP_COM ${CMAKE_BINARY_DIR}/CARDMAP.COM)
# CARDMAP.COM holds the map's records and the saved memory's header beside
# the whole core: a 6 KB stack (its longest run uses about 3 KB). Packed as
# CARDPEEK.COM is: the unpacker needs room for the image and its tail only,
# as the zeroed data and the stack are set up once the image is entered.
cardpeek_dos_program(cardmap_com ${CARDPEEK_CARDMAP_COM} PACKED STACK 6144
    SOURCES ${CARDPEEK_DOS_BASE_SOURCES} ${CARDPEEK_CARDMAP_SOURCES} ${CARDPEEK_CORE_SOURCES}
            ${CARDPEEK_MAP_SOURCES})
add_custom_command(TARGET cardmap_com POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/cardmap_com.dos/cardmap_com.elf
            ${CMAKE_BINARY_DIR}/cardmap_dos.elf
    VERBATIM)

# Installed as data, to be copied to the PC that runs them.
install(FILES ${CARDPEEK_COM} ${CARDPEEK_CARDMAP_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/cardpeek)

# The floppy image and the FreeDOS package of the two programs.
include(${CMAKE_CURRENT_LIST_DIR}/dos_disk.cmake)
