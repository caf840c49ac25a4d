# Dummy values of the right form for the placeholders of the release example
# brand, never used to make requests.
set(release_fills
  "apiBaseUrl|https://api.example.test"
  "txtSeedDomain|seed.example.test"
  "officialUrl|https://www.example.test"
  "serverPublicKey|aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
  "clientKey|bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"
  "seedKey|DummySeedKey0016"
  "signSecret|DummySignSecretLetterss"
  "prefsXorKey|dummy-prefs-key17"
  "seedFileUrl|https://seed.example.test/repos/owner/repo/contents/seed000.json"
  "seedFileToken|dummy_token_000000000000000000000000000000000000000000000000000000000000000000000000000000000"
  "logKey|dummy-log-key-000000000000000032"
  "logIv|dummy-log-iv-016"
  "boxSalt|dummy-box-salt-018"
  "cdnSuffix|cdn.example.io"
)
set(release_suffixes "[\"example.test\", \"cdn.example.io\"]")

# Splits one "key|value" item of release_fills.
function(release_fill item key_out value_out)
  string(FIND "${item}" "|" bar)
  string(SUBSTRING "${item}" 0 ${bar} key)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${item}" ${start} -1 value)
  set(${key_out} "${key}" PARENT_SCOPE)
  set(${value_out} "${value}" PARENT_SCOPE)
endfunction()

# The brand JSON with every text placeholder filled (the suffix list is left).
function(fill_release_texts json out)
  foreach(f IN LISTS release_fills)
    release_fill("${f}" key value)
    string(JSON json SET "${json}" ${key} "\"${value}\"")
  endforeach()
  set(${out} "${json}" PARENT_SCOPE)
endfunction()
