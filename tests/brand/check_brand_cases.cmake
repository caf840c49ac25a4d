# Each case changes one setting of the dev brand file; generation must fail
# with a message that names that setting. The dev brand itself must pass.
file(READ "${SOURCE_DIR}/brands/tovasi.dev.json" dev)
file(MAKE_DIRECTORY "${WORK_DIR}")

include(${CMAKE_CURRENT_LIST_DIR}/run_generate.cmake)

run_generate("${SOURCE_DIR}/brands/tovasi.dev.json" rc err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the dev brand was refused: ${err}")
endif()

# The cases live elsewhere, so the CA path (relative to the brand file) goes.
string(JSON dev REMOVE "${dev}" devCaFile)

# key | new JSON value, or REMOVE
set(cases
  "devCaFile|\"no-such-ca.pem\""
  "serverPublicKey|\"abc\""
  "serverPublicKey|\"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\""
  "clientKey|REMOVE"
  "seedKey|\"short\""
  "signSecret|\"DevSignSecretNotForRea1\""
  "prefsXorKey|\"\""
  "seedFileUrl|\"https://seed.tovasi.test/not/the/contents/api/shape/at/all/xxxxxx\""
  "seedFileToken|42"
  "apiBaseUrl|\"http://api.tovasi.test\""
  "brandId|\"Tovasi\""
  "phoneOrEmailAccount|\"yes\""
  "logKey|\"too-short\""
  "boxSalt|REMOVE"
  "udpResolvers|[]"
  "dohUrls|[\"https://doh.tovasi.test/other\"]"
  "cdnSuffix|\"cdn.example.test\""
  "endpointSuffixes|[]"
  "endpointSuffixes|[\"not a host\"]"
  "apiBaseUrl|\"https://api.elsewhere.example\""
  "configSigningKey|\"abc\""
  "release|\"yes\""
  "buildNumber|\"1.0\""
  "theme|{\"accent\": \"red\"}"
)
set(failures "")
set(i 0)
foreach(c IN LISTS cases)
  string(FIND "${c}" "|" bar)
  string(SUBSTRING "${c}" 0 ${bar} key)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${c}" ${start} -1 value)
  if(value STREQUAL "REMOVE")
    string(JSON mutated REMOVE "${dev}" ${key})
  else()
    string(JSON mutated SET "${dev}" ${key} "${value}")
  endif()
  math(EXPR i "${i} + 1")
  set(file "${WORK_DIR}/case${i}.json")
  file(WRITE "${file}" "${mutated}")
  run_generate("${file}" rc err)
  if(rc EQUAL 0)
    list(APPEND failures "${key}=${value} was accepted")
  elseif(NOT err MATCHES "setting[ \t\r\n]+\"${key}")
    list(APPEND failures "${key}=${value}: message does not name the setting: ${err}")
  endif()
endforeach()

if(failures)
  string(REPLACE ";" "\n" text "${failures}")
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH cases n)
message("${n} passed, 0 failed")
