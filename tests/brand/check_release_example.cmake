# The release example brand: as committed, generation refuses it with a
# message naming a placeholder setting; with every placeholder filled by a
# dummy value (in a copy), it generates and holds the public lists in order.
file(READ "${SOURCE_DIR}/brands/tovasi.release.example.json" example)
file(MAKE_DIRECTORY "${WORK_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/run_generate.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/release_fills.cmake)
function(run_generate_json json rc_out err_out)
  file(WRITE "${WORK_DIR}/case.json" "${json}")
  run_generate("${WORK_DIR}/case.json" rc err)
  set(${rc_out} ${rc} PARENT_SCOPE)
  set(${err_out} "${err}" PARENT_SCOPE)
endfunction()

run_generate("${SOURCE_DIR}/brands/tovasi.release.example.json" rc err)
if(rc EQUAL 0)
  message(FATAL_ERROR "the release example with placeholders was accepted")
endif()
if(NOT err MATCHES "setting[ \t\r\n]+\"apiBaseUrl\"[ \t\r\n]+is[ \t\r\n]+still[ \t\r\n]+a[ \t\r\n]+placeholder")
  message(FATAL_ERROR "the refusal does not name the first placeholder: ${err}")
endif()

fill_release_texts("${example}" filled)
# Each placeholder left alone is refused with a message naming it.
foreach(f IN LISTS release_fills)
  release_fill("${f}" key value)
  string(JSON original GET "${example}" ${key})
  string(JSON one SET "${filled}" ${key} "\"${original}\"")
  file(WRITE "${WORK_DIR}/one.json" "${one}")
  run_generate("${WORK_DIR}/one.json" rc err)
  if(rc EQUAL 0 OR NOT err MATCHES "setting[ \t\r\n]+\"${key}\"[ \t\r\n]+is[ \t\r\n]+still[ \t\r\n]+a[ \t\r\n]+placeholder")
    message(FATAL_ERROR "the placeholder of ${key} alone was not refused by name: ${err}")
  endif()
endforeach()

# The list of endpoint suffixes holds placeholders too.
run_generate_json("${filled}" rc err)
if(rc EQUAL 0 OR NOT err MATCHES "setting[ \t\r\n]+\"endpointSuffixes\"[ \t\r\n]+item[ \t\r\n]+0[ \t\r\n]+is[ \t\r\n]+still[ \t\r\n]+a[ \t\r\n]+placeholder")
  message(FATAL_ERROR "the placeholder list of endpointSuffixes was not refused by name: ${err}")
endif()
string(JSON filled SET "${filled}" endpointSuffixes "${release_suffixes}")

# Marked for release: a test CA is refused.
string(JSON release GET "${example}" release)
if(NOT release)
  message(FATAL_ERROR "the release example is not marked for release")
endif()
file(COPY "${SOURCE_DIR}/tests/fixtures/certs/test-ca.pem" DESTINATION "${WORK_DIR}")
string(JSON withCa SET "${filled}" devCaFile "\"test-ca.pem\"")
run_generate_json("${withCa}" rc err)
if(rc EQUAL 0 OR NOT err MATCHES "setting[ \t\r\n]+\"devCaFile\"[ \t\r\n]+is[ \t\r\n]+a[ \t\r\n]+test[ \t\r\n]+CA")
  message(FATAL_ERROR "a release brand with a test CA was not refused: ${err}")
endif()
# An endpoint outside the suffixes is refused.
string(JSON outside SET "${filled}" apiBaseUrl "\"https://api.elsewhere.test\"")
run_generate_json("${outside}" rc err)
if(rc EQUAL 0 OR NOT err MATCHES "setting[ \t\r\n]+\"apiBaseUrl\"[ \t\r\n]+names")
  message(FATAL_ERROR "an API endpoint outside the suffixes was not refused: ${err}")
endif()

file(WRITE "${WORK_DIR}/release.json" "${filled}")
run_generate("${WORK_DIR}/release.json" rc err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the filled release example was refused: ${err}")
endif()

file(READ "${WORK_DIR}/out/brand_config.h" generated)
function(expect_list name)
  set(items "")
  foreach(v IN LISTS ARGN)
    list(APPEND items "QString::fromUtf8(R\"brand(${v})brand\")")
  endforeach()
  list(JOIN items ", " joined)
  string(FIND "${generated}" "QStringList{${joined}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name}: the generated settings do not hold the list in order")
  endif()
endfunction()
expect_list(udpResolvers 223.5.5.5:53 114.114.114.114:53 119.29.29.29:53 1.1.1.1:53 8.8.8.8:53 180.76.76.76:53
            101.226.4.6:53)
expect_list(dohUrls https://223.5.5.5/dns-query https://8.8.8.8/dns-query https://dns.alidns.com/dns-query
            https://doh.pub/dns-query https://doh.360.cn/dns-query https://cloudflare-dns.com/dns-query
            https://dns.google/dns-query https://doh.opendns.com/dns-query https://1.1.1.1/dns-query)
expect_list(geoipUrls https://github.com/Loyalsoldier/geoip/releases/latest/download/geoip.dat
            https://cdn.jsdelivr.net/gh/Loyalsoldier/geoip@release/geoip.dat)
expect_list(geositeUrls https://github.com/Loyalsoldier/domain-list-custom/releases/latest/download/geosite.dat)
expect_list(probeUrls https://www.qualcomm.cn/generate_204 http://connect.rom.miui.com/generate_204
            https://www.apple.com/library/test/success.html)
file(READ "${WORK_DIR}/out/brand_config.h" generated)
if(NOT generated MATCHES "#define VYR_RELEASE_BRAND 1")
  message(FATAL_ERROR "the release example does not build as a release")
endif()
message("release example: refused with placeholders, generated when filled, lists in order, built as a release")
