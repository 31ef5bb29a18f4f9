#!/usr/bin/env bash
# Whether Windows will trust a signed setup program, as verify tells it: a
# hierarchy made here (root, CAs, signers) signs the build's setup program
# with osslsigncode, timestamped by local RFC 3161 authorities (openssl ts
# behind timestamp_server.py), some of them, and the signing tool, with
# their clocks put back to 2020 (faketime), so that validity at the
# timestamp's time is told apart from validity now. Each case: its trust
# line and finding, exit 0 with the finding as a warning and 1 with
# --strict, both tools printing the same, and osslsigncode's verdict where
# it tells the same fact. Then what breaks a signature's integrity (exit 1
# with or without --strict), an unsigned program under --strict, and the
# system's roots standing in for --ca: the CA bundle for the Linux tool,
# the Wine prefix's root store for the Windows one.
# usage: trust_test.sh HOST-TOOL WINDOWS-TOOL BUILD-DIR ROOT-STORE-TOOL
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tool_test_inputs.sh"
root_store=$(realpath "$4")
needs_files "$root_store"
needs_commands openssl osslsigncode python3 faketime
source "$root/tests/support/checks.sh" kelvo-trust-test
source "$root/tests/tools/both_tools.sh"
source "$root/tests/tools/test_pki.sh"
on_exit stop_tsa

# The authorities: now, and with their clocks at $past: tsa.pem, one
# whose certificate was not yet valid then, one whose certificate had
# expired; and one answering the older protocol with the publisher's
# code-signing certificate.
past='@2020-06-01 12:00:00'
start_authorities() {
  start_tsa && now_url=$tsa_url &&
    start_tsa tsa.cnf "$past" && past_url=$tsa_url &&
    start_tsa late-tsa.cnf "$past" && late_url=$tsa_url &&
    start_tsa old-tsa.cnf "$past" && old_url=$tsa_url &&
    start_tsa signer-tsa.cnf && publisher_url=$tsa_url
}
check "openssl makes the test hierarchy" make_pki
check "the time-stamp authorities start" start_authorities
"$host_tool" wrap "$stub" "$installer" setup.exe >/dev/null
ca=(--ca root.pem)
sign() {  # OUT CERTS KEY DIGEST [OPTIONS...]; signs at $clock when set
  local out=$1 certs=$2 key=$3 digest=$4; shift 4
  local faked=()
  [ -z "${clock:-}" ] || faked=(faketime -f "$clock")
  "${faked[@]}" osslsigncode sign -certs "$certs" -key "$key" -h "$digest" "$@" -in setup.exe \
    -out "$out" >"$out.log" 2>&1
}
publisher='CN=Kelvo Test Publisher'
intermediate='CN=Kelvo Test Intermediate'
test_root='CN=Kelvo Test Root'
roots='the roots in "root.pem"'
in_2020='2020-06-01 12:[0-9:]{5} UTC'

# name | certificates | key | digest | timestamp (rfc3161; legacy: the older
# countersignature; none; past, late, old: RFC 3161 by tsa.pem, late-tsa.pem
# and old-tsa.pem with the signing tool's and the authority's clocks at
# $past; publisher: the older protocol answered with the publisher's
# certificate) | a line verify prints | the finding (empty: none) |
# osslsigncode's verdict with root.pem trusted
cases=(
  "good|chain.pem|signer.key|sha256|rfc3161|  chain: $publisher < $intermediate < $test_root; trusted by $roots||ok"
  "countersigned|chain.pem|signer.key|sha256|legacy|  timestamp chain: CN=Kelvo Test Time Stamps < $test_root; trusted by $roots||ok"
  "untimestamped|chain.pem|signer.key|sha256|none|  timestamp: none; the signature is accepted only until [-0-9: ]+ UTC, when its certificate expires|it has no timestamp: Windows accepts it only until|ok"
  "tls|tls-chain.pem|tls.key|sha256|rfc3161|  certificate: valid from .*, valid at the signing time, not for code signing \(for TLS server authentication\)|its certificate is not for code signing, but for TLS server authentication|fails"
  "expired|expired-chain.pem|expired.key|sha256|rfc3161|  certificate: valid from 2020-01-01 00:00:00 UTC to 2021-01-01 00:00:00 UTC, not valid at the signing time, for code signing|its certificate was not valid at the signing time|fails"
  "stranger|stranger.pem|stranger.key|sha256|rfc3161|  chain: CN=Kelvo Test Stranger; the root is not among $roots|its chain ends at CN=Kelvo Test Stranger, which $roots do not hold|fails"
  "no-intermediate|signer.pem|signer.key|sha256|rfc3161|  chain: $publisher; the issuer $intermediate is neither in the signature nor among $roots|its chain ends at $publisher, whose issuer $intermediate is neither in the signature|fails"
  "sha1|chain.pem|signer.key|sha1|rfc3161|signature: present, digest matches \(SHA-1\), signed by $publisher|every signature uses SHA-1|"
  "minted|minted-chain.pem|minted.key|sha256|rfc3161|  chain: CN=Kelvo Test Minted < $publisher < $intermediate < $test_root; $publisher is no certificate authority|its chain holds $publisher, which is no certificate authority but issued a certificate below it|fails"
  "path-length|deep-chain.pem|deep.key|sha256|rfc3161|  chain: CN=Kelvo Test Deep Publisher < CN=Kelvo Test Sub CA < CN=Kelvo Test Constrained CA < $test_root; longer than a path length constraint allows|its chain holds more certificate authorities than a path length constraint of one above them allows|fails"
  "critical-extension|odd-chain.pem|odd.key|sha256|rfc3161|  chain: CN=Kelvo Test Odd Publisher < $intermediate < $test_root; CN=Kelvo Test Odd Publisher has an unknown critical extension|its chain holds CN=Kelvo Test Odd Publisher, which has a critical extension of no known meaning|fails"
  "signed-in-2020|expired-chain.pem|expired.key|sha256|past|  certificate: valid from 2020-01-01 00:00:00 UTC to 2021-01-01 00:00:00 UTC, valid at the signing time, for code signing||"
  "stamped-too-early|expired-chain.pem|expired.key|sha256|late|  timestamp chain: CN=Kelvo Test Late Time Stamps < $test_root; CN=Kelvo Test Late Time Stamps was not valid at $in_2020|its timestamp chain holds CN=Kelvo Test Late Time Stamps, not valid at $in_2020: it is valid from 2021-01-01|"
  "stamped-too-late|expired-chain.pem|expired.key|sha256|old|  timestamp chain: CN=Kelvo Test Old Time Stamps < $test_root; CN=Kelvo Test Old Time Stamps was not valid at $in_2020|its timestamp chain holds CN=Kelvo Test Old Time Stamps, not valid at $in_2020: it is valid from 2019-01-01 00:00:00 UTC to 2020-01-01|"
  "stamped-by-publisher|chain.pem|signer.key|sha256|publisher|  timestamp chain: $publisher < $intermediate < $test_root; $publisher is not for time stamping|its timestamp chain holds $publisher, which is not for time stamping|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name certs key digest stamped line finding verdict <<<"$entry"
  clock= kind="RFC 3161" authority="CN=Kelvo Test Time Stamps" options=()
  case $stamped in
    rfc3161) options=(-ts "$now_url") ;;
    legacy) options=(-t "${now_url}legacy") kind=countersignature ;;
    past) options=(-ts "$past_url") clock=$past ;;
    late) options=(-ts "$late_url") clock=$past authority="CN=Kelvo Test Late Time Stamps" ;;
    old) options=(-ts "$old_url") clock=$past authority="CN=Kelvo Test Old Time Stamps" ;;
    publisher) options=(-t "${publisher_url}legacy") kind=countersignature authority=$publisher ;;
  esac
  sign "$name.exe" "$certs" "$key" "$digest" "${options[@]}"
  check "$name: osslsigncode signs" test -s "$name.exe"
  both "$name: verify" 0 verify "${ca[@]}" "$name.exe"
  check "$name: says so" grep -Eqx "$line" native.out
  check "$name: the payload is still listed" grep -q "^GlintframeInst.exe	" native.out
  if [ "$stamped" != none ]; then
    check "$name: the timestamp's time and authority" grep -Eqx \
      "  timestamp: 20[0-9-]{8} [0-9:]{8} UTC \($kind\), by $authority" native.out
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
# data (which the image digest does not cover), changed; the same of the
# older countersignature; a timestamp of another signature (the authority
# stamped another imprint than the one asked for). (osslsigncode 2.9 still
# calls a changed timestamp verified; openssl cms -verify refuses the
# token.)
# The PE checksum, which covers the certificate table, is made right again
# after each change, so that only the signature tells.
authenticode() { python3 "$root/tests/tools/authenticode.py" "$@"; }
cp good.exe stamp-changed.exe
flip_byte stamp-changed.exe $(($(stat -c %s good.exe) - 40))
authenticode checksum stamp-changed.exe
cp countersigned.exe countersignature-changed.exe
flip_byte countersignature-changed.exe $(($(stat -c %s countersigned.exe) - 40))
authenticode checksum countersignature-changed.exe
clock= sign stamps-another.exe chain.pem signer.key sha256 -ts "${now_url}other"
# file | how the timestamp line ends
stamp_cases=(
  "stamp-changed.exe|its signature does not verify"
  "countersignature-changed.exe|its signature does not verify"
  "stamps-another.exe|it stamps another signature"
)
for entry in "${stamp_cases[@]}"; do
  IFS='|' read -r file why <<<"$entry"
  both "$file: verify" 1 verify "${ca[@]}" "$file"
  check "$file: says its timestamp does not verify" grep -Eqx \
    "  timestamp: .*, by CN=Kelvo Test Time Stamps, does not verify: $why" native.out
done

# A certificate changed after it was issued (one letter of the signer's
# name): its issuer's signature fails, which no root can mend.
python3 -c 'import sys
d = open(sys.argv[1], "rb").read()
open(sys.argv[2], "wb").write(d.replace(b"Kelvo Test Publisher", b"Kelvo Test Publishes"))' \
  good.exe certificate-changed.exe
authenticode checksum certificate-changed.exe
both "a changed certificate: verify" 1 verify "${ca[@]}" certificate-changed.exe
check "... says its issuer's signature fails" grep -qx \
  "  chain: CN=Kelvo Test Publishes < $intermediate < $test_root; the issuer's signature on CN=Kelvo Test Publishes does not verify" \
  native.out
both_say "... was changed after issue" \
  "holds CN=Kelvo Test Publishes, whose issuer's signature does not verify: the certificate was changed after it was issued"

# --strict asks for a signature; a --ca file must hold a certificate.
both "an unsigned program: verify" 0 verify setup.exe
both "an unsigned program: verify --strict" 1 verify --strict "${ca[@]}" setup.exe
both_say "... says it is not signed" 'it is not signed, and --strict asks for a trusted signature'
echo "no certificate here" >empty.pem
both "a --ca file without certificates" 1 verify --ca empty.pem good.exe
both_say "... is refused" '"empty.pem" holds no PEM certificate to trust as a root'

# Without --ca: the system's roots, which hold no test root. On Linux they
# come from the CA bundle that SSL_CERT_FILE names, as for OpenSSL's tools;
# on Windows from the root store, here the Wine prefix's.
both "the system's roots: verify" 0 verify good.exe
check "... do not hold the test root" grep -qx \
  "  chain: $publisher < $intermediate; the issuer $test_root is neither in the signature nor among the system's roots" \
  native.out
SSL_CERT_FILE=$PWD/root.pem "$host_tool" verify --strict good.exe >bundle.out 2>&1
check "a bundle that holds it makes the chain trusted" test $? -eq 0
check "... by the system's roots" grep -q "; trusted by the system's roots" bundle.out
openssl x509 -in root.pem -outform DER -out root.der
remove_test_root() { "$root/scripts/wine-run" "$root_store" remove root.der; }
on_exit remove_test_root
check "the test root goes into the prefix's root store" \
  "$root/scripts/wine-run" "$root_store" add root.der
"$root/scripts/wine-run" "$windows_tool" verify --strict good.exe 2>&1 | tr -d '\r' >store.out
check "the root store holding it makes the chain trusted" test "${PIPESTATUS[0]}" -eq 0
check "... by the system's roots" grep -q "^  chain: .*; trusted by the system's roots" store.out
finish
