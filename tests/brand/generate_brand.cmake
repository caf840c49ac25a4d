# cmake -DSOURCE_DIR=... -DBRAND=file.json -DOUT=dir -P generate_brand.cmake
include(${SOURCE_DIR}/cmake/Brand.cmake)
vyr_generate_brand("${BRAND}" "${OUT}")
