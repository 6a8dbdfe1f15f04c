# The shared core: every source outside platform/ and programs/ that both
# builds use. It is freestanding C++ so that the same files build for the host and,
# through clang for the MSP430 and the 8086 translator, for DOS.
set(CARDPEEK_CORE_SOURCES
    driver/cardpeek.cpp
    report/output_channel.cpp
    report/run_flags.cpp
    report/run_outcome.cpp
    driver/switches.cpp
    driver/self_test.cpp
    driver/self_test_passes.cpp
    driver/run_log.cpp
    format/format.cpp
    format/text.cpp
    checksum/range_pieces.cpp
    checksum/byte_sum.cpp
    checksum/crc32.cpp
    board/cpu_class.cpp
    board/bios_identity.cpp
    board/known_bios_table.cpp
    board/turbo_xt.cpp
    board/bios_id_section.cpp
    fdcrom/fdc_search.cpp
    fdcrom/fdc_checks.cpp
    fdcrom/fdc_report.cpp
    fdcrom/ibm5170.cpp
    fdcrom/card_place.cpp
)

# The ROM map, which the host program's --rom-map and CARDMAP.COM show. It
# is freestanding like the rest but stays out of CARDPEEK.COM, which has no
# switch for it.
set(CARDPEEK_MAP_SOURCES
    rommap/rom_map.cpp
    rommap/fdc_config.cpp
    rommap/fdc_releases.cpp
)
