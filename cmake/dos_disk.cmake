# The DOS programs packed for the vintage machine (cmake/dos.cmake includes
# this once CARDPEEK.COM and CARDMAP.COM are defined), both made by
# tools/dos_disk/make_dos_disk.py as part of the default build:
#   cardpeek-dos.img   a 360 KB floppy image (made with mtools: mformat,
#                      mcopy) with CARDPEEK.COM, CARDMAP.COM, README.TXT
#                      (from doc/dos/README.TXT) and LICENSE.TXT;
#   cardpeek.zip       a FreeDOS package of the same files: APPINFO/CARDPEEK.LSM,
#                      BIN/, DOC/CARDPEEK/.
# Both are the same bytes for the same programs: every file carries the
# date CARDPEEK_DOS_DATE (that of SOURCE_DATE_EPOCH where it is set, else
# the release's).

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    string(TIMESTAMP defaultDosDate "%Y-%m-%d" UTC) # CMake takes SOURCE_DATE_EPOCH
else()
    set(defaultDosDate "2026-12-01")
endif()
set(CARDPEEK_DOS_DATE "${defaultDosDate}" CACHE STRING
    "The date (YYYY-MM-DD) of the files on the DOS floppy image and in the FreeDOS package")

set(CARDPEEK_DOS_DISK_SCRIPT ${CMAKE_SOURCE_DIR}/tools/dos_disk/make_dos_disk.py)
set(dosDiskInputs
    --com ${CARDPEEK_COM} --cardmap ${CARDPEEK_CARDMAP_COM}
    --readme ${CMAKE_SOURCE_DIR}/doc/dos/README.TXT --license ${CMAKE_SOURCE_DIR}/LICENSE
    --version ${PROJECT_VERSION} --date ${CARDPEEK_DOS_DATE})
set(dosDiskDepends ${CARDPEEK_COM} ${CARDPEEK_CARDMAP_COM} cardpeek_com cardmap_com
    ${CMAKE_SOURCE_DIR}/doc/dos/README.TXT ${CMAKE_SOURCE_DIR}/LICENSE ${CARDPEEK_DOS_DISK_SCRIPT})

set(CARDPEEK_DOS_PACKAGE ${CMAKE_BINARY_DIR}/cardpeek.zip)
add_custom_command(
    OUTPUT ${CARDPEEK_DOS_PACKAGE}
    COMMAND ${Python3_EXECUTABLE} ${CARDPEEK_DOS_DISK_SCRIPT} package --zip ${CARDPEEK_DOS_PACKAGE}
            ${dosDiskInputs}
    DEPENDS ${dosDiskDepends}
    COMMENT "DOS: the FreeDOS package cardpeek.zip"
    VERBATIM)
add_custom_target(dos_package ALL DEPENDS ${CARDPEEK_DOS_PACKAGE})
install(FILES ${CARDPEEK_DOS_PACKAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/cardpeek)

find_program(CARDPEEK_MFORMAT NAMES mformat)
find_program(CARDPEEK_MCOPY NAMES mcopy)
if(NOT CARDPEEK_MFORMAT OR NOT CARDPEEK_MCOPY)
    message(WARNING "cardpeek-dos.img is not built: it needs mtools (apt-get install mtools)")
    return()
endif()
set(CARDPEEK_DOS_DISK ${CMAKE_BINARY_DIR}/cardpeek-dos.img)
add_custom_command(
    OUTPUT ${CARDPEEK_DOS_DISK}
    COMMAND ${Python3_EXECUTABLE} ${CARDPEEK_DOS_DISK_SCRIPT} disk --image ${CARDPEEK_DOS_DISK}
            --mformat ${CARDPEEK_MFORMAT} --mcopy ${CARDPEEK_MCOPY} ${dosDiskInputs}
    DEPENDS ${dosDiskDepends}
    COMMENT "DOS: the 360 KB floppy image cardpeek-dos.img"
    VERBATIM)
add_custom_target(dos_disk ALL DEPENDS ${CARDPEEK_DOS_DISK})
install(FILES ${CARDPEEK_DOS_DISK} DESTINATION ${CMAKE_INSTALL_DATADIR}/cardpeek)
