#!/usr/bin/env bash
# Whether Windows will trust a signed setup program, as verify tells it: a
# hierarchy made here (root, intermediate, signers) signs the build's setup
# program with osslsigncode, timestamped by a local RFC 3161 authority
# (openssl ts behind timestamp_server.py). Each case: its trust line and
# finding, exit 0 with the finding as a warning and 1 with --strict, both
# tools printing the same, and osslsigncode's verdict where it tells the
# same fact. Then a damaged signed program shows its signature line, a
# changed timestamp fails, and the system's roots stand in for --ca.
# usage: trust_test.sh HOST-TOOL WINDOWS-TOOL BUILD-DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tool_test_inputs.sh"
needs_commands openssl osslsigncode python3
source "$root/tests/support/checks.sh" kelvo-trust-test
source "$root/tests/tools/both_tools.sh"
source "$root/tests/tools/test_pki.sh"
on_exit stop_tsa

check "openssl makes the test hierarchy" make_pki
check "the time-stamp authority starts" start_tsa
"$host_tool" wrap "$stub" "$installer" setup.exe >/dev/null
ca=(--ca root.pem)
sign() {  # OUT CERTS KEY DIGEST [OPTIONS...]
  local out=$1 certs=$2 key=$3 digest=$4; shift 4
  osslsigncode sign -certs "$certs" -key "$key" -h "$digest" "$@" -in setup.exe -out "$out" \
    >"$out.log" 2>&1
}
publisher='CN=Kelvo Test Publisher'
intermediate='CN=Kelvo Test Intermediate'
roots='the roots in "root.pem"'

# name | certificates | key | digest | timestamp (rfc3161, legacy: the older
# countersignature, or none) | the line verify prints | the finding
# (empty: none) | osslsigncode's verdict with root.pem trusted
cases=(
  "good|chain.pem|signer.key|sha256|rfc3161|  chain: $publisher < $intermediate < CN=Kelvo Test Root; trusted by $roots||ok"
  "countersigned|chain.pem|signer.key|sha256|legacy|  timestamp chain: CN=Kelvo Test Time Stamps < CN=Kelvo Test Root; trusted by $roots||ok"
  "untimestamped|chain.pem|signer.key|sha256|none|  timestamp: none; the signature is accepted only until [-0-9: ]+ UTC, when its certificate expires|it has no timestamp: Windows accepts it only until|ok"
  "tls|tls-chain.pem|tls.key|sha256|rfc3161|  certificate: valid from .*, valid at the signing time, not for code signing \(for TLS server authentication\)|its certificate is not for code signing, but for TLS server authentication|fails"
  "expired|expired-chain.pem|expired.key|sha256|rfc3161|  certificate: valid from 2020-01-01 00:00:00 UTC to 2021-01-01 00:00:00 UTC, not valid at the signing time, for code signing|its certificate was not valid at the signing time|fails"
  "stranger|stranger.pem|stranger.key|sha256|rfc3161|  chain: CN=Kelvo Test Stranger; the root is not among $roots|its chain ends at CN=Kelvo Test Stranger, which $roots do not hold|fails"
  "no-intermediate|signer.pem|signer.key|sha256|rfc3161|  chain: $publisher; the issuer $intermediate is neither in the signature nor among $roots|its chain ends at $publisher, whose issuer $intermediate is neither in the signature|fails"
  "sha1|chain.pem|signer.key|sha1|rfc3161|signature: present, digest matches \(SHA-1\), signed by $publisher|every signature uses SHA-1|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name certs key digest stamped line finding verdict <<<"$entry"
  case $stamped in
    rfc3161) options=(-ts "$tsa_url") kind="RFC 3161" ;;
    legacy) options=(-t "${tsa_url}legacy") kind=countersignature ;;
    *) options=() ;;
  esac
  sign "$name.exe" "$certs" "$key" "$digest" "${options[@]}"
  check "$name: osslsigncode signs" test -s "$name.exe"
  both "$name: verify" 0 verify "${ca[@]}" "$name.exe"
  check "$name: says so" grep -Eqx "$line" native.out
  check "$name: the payload is still listed" grep -q "^GlintframeInst.exe	" native.out
  if [ "$stamped" != none ]; then
    check "$name: the timestamp's time and authority" grep -Eqx \
      "  timestamp: 20[0-9-]{8} [0-9:]{8} UTC \($kind\), by CN=Kelvo Test Time Stamps" native.out
  fi
  if [ -z "$finding" ]; then
    check "$name: no warning" test ! -s native.err
    both "$name: verify --strict" 0 verify --strict "${ca[@]}" "$name.exe"
  else
    both_say "$name: warns" "^kelvo-pack: warning: (signature 1: )?$finding"
    both "$name: verify --strict" 1 verify --strict "${ca[@]}" "$name.exe"
    both_say "$name: --strict makes it an error" "^kelvo-pack: (signature 1: )?$finding"
  fi
  if [ -n "$verdict" ]; then
    osslsigncode verify -CAfile root.pem -TSA-CAfile root.pem -in "$name.exe" >"$name.ossl" 2>&1
    status=$?
    if [ "$verdict" = ok ]; then
      check "$name: osslsigncode accepts it too" test $status -eq 0
    else
      check "$name: osslsigncode refuses it too" test $status -ne 0
    fi
  fi
done

# The same moment as osslsigncode reads it from the timestamp.
ossl_time=$(sed -nE 's/^\s*Timestamp time: //p' good.ossl | head -1)
"$host_tool" verify "${ca[@]}" good.exe >good.out 2>/dev/null
our_time=$(sed -nE 's/^  timestamp: ([-0-9]+ [0-9:]+) UTC .*/\1/p' good.out)
check "the timestamp's time is osslsigncode's" \
  test -n "$ossl_time" -a "$(date -u -d "$ossl_time" +%s)" = "$(date -u -d "$our_time UTC" +%s)"

# One byte of the payload changed after signing: the signature's verdict
# comes first, whatever the payload's state.
cp good.exe damaged.exe
payload=$(python3 -c 'import sys
d = open(sys.argv[1], "rb").read()
print(d.rindex(b"\x01\0\0\0\x12\0\0\0GlintframeInst.exe"))' damaged.exe)
flip_byte damaged.exe $((payload + 5000))
both "a damaged signed program: verify" 1 verify "${ca[@]}" damaged.exe
check "... tells its signature first" \
  test "$(head -1 native.out)" = "signature: present, digest does not match the file"

# The time-stamp authority's signature, at the end of the signature's
# data (which the image digest does not cover), changed. (osslsigncode 2.9
# still calls such a timestamp verified; openssl cms -verify refuses the
# token.)
cp good.exe stamp-changed.exe
flip_byte stamp-changed.exe $(($(stat -c %s good.exe) - 40))
both "a changed timestamp: verify" 1 verify "${ca[@]}" stamp-changed.exe
check "... says it does not verify" grep -Eqx \
  "  timestamp: .*, by CN=Kelvo Test Time Stamps, does not verify: its signature does not verify" native.out

# Without --ca: the system's roots, which hold no test root. On Linux they
# come from the CA bundle that SSL_CERT_FILE names, as for OpenSSL's tools.
both "the system's roots: verify" 0 verify good.exe
check "... do not hold the test root" grep -qx \
  "  chain: $publisher < $intermediate; the issuer CN=Kelvo Test Root is neither in the signature nor among the system's roots" \
  native.out
SSL_CERT_FILE=$PWD/root.pem "$host_tool" verify --strict good.exe >bundle.out 2>&1
check "a bundle that holds it makes the chain trusted" test $? -eq 0
check "... by the system's roots" grep -q "; trusted by the system's roots" bundle.out
finish
