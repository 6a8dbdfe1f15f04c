# The folders' layers, from the bottom; each folder may use only its own
# layer and the layers below it. At the bottom format/ and platform/ (the
# text type and the services, which use each other), then report/ (the
# output channel, the run flags, the report's layout), checksum/, the
# sections board/, fdcrom/ and rommap/ (sections 3 and 4 use the knowledge
# of section 2, the map that of both report sections), driver/ (the run
# order) and at the top programs/ (each program's main and its host-only
# parts). Read by the include check (check_include_layers.cmake) and the
# link check (layers/CMakeLists.txt).
set(CARDPEEK_LAYERS "format,platform" report checksum board fdcrom rommap driver programs)

# Within platform/ the two platforms stand apart: neither includes the
# other, and the shared files at platform/'s top include neither.
set(CARDPEEK_PLATFORMS platform/host platform/dos)

# The one exception: the CRC-32 tables of checksum/, constant data that
# include nothing above them, which the platforms' CRC loops over far memory
# use as well. Only platform/ may include them from below.
set(CARDPEEK_PLATFORM_MAY_INCLUDE checksum/crc32_table.h checksum/crc32_slices.h)
