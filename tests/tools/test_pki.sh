# A certificate hierarchy made for a test, in the current folder, with
# openssl: a root, an intermediate and under them the signers the tests
# need. Unless said otherwise, a certificate is valid from 2019-01-01 to 30
# days from now, so that programs can be signed and stamped in the past
# (under faketime). Source it; make_pki makes:
#   root.pem            the root (self-signed), the only one to trust
#   intermediate.pem    issued by the root
#   signer.pem/key      code signing, issued by the intermediate
#   chain.pem           signer.pem with the intermediate: what a signature carries
#   tls.pem/key         TLS server authentication only, by the intermediate
#   expired.pem/key     code signing, valid 2020-01-01 to 2021-01-01 only
#   stranger.pem/key    code signing, self-signed: a root nobody trusts
#   minted.pem/key      code signing, issued by signer.pem, which is no CA
#   constrained.pem     a CA under the root that allows no CA below it (pathlen:0)
#   sub.pem             a CA under constrained.pem all the same
#   deep.pem/key        code signing, issued by sub.pem
#   odd.pem/key         code signing, by the intermediate, with a critical
#                       extension of no known meaning
#   tsa.pem/key         time stamping, issued by the root
#   late-tsa.pem/key    time stamping, valid from 2021-01-01 only
#   old-tsa.pem/key     time stamping, valid until 2020-01-01 only
#   NAME-chain.pem      NAME.pem with the CAs above it but the root
#   tsa.cnf, late-tsa.cnf, old-tsa.cnf, signer-tsa.cnf
#                       openssl ts -reply's configuration for each authority
#                       (signer-tsa.cnf: the code-signing certificate, which
#                       only the older protocol's answers can be signed with)
# Every key is RSA 2048; the certificates' times are in UTC.

pki_extensions() {  # NAME: one section of pki.cnf
  cat >>pki.cnf <<CNF
[$1]
basicConstraints = $2
keyUsage = $3
${4:+extendedKeyUsage = $4}
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
}

pki_issue() {  # NAME SUBJECT ISSUER EXTENSIONS [openssl ca options...]
  local name=$1 subject=$2 issuer=$3 extensions=$4
  shift 4
  openssl req -new -newkey rsa:2048 -nodes -keyout "$name.key" -subj "/CN=$subject" \
    -out "$name.csr" 2>/dev/null || return 1
  openssl ca -batch -config pki.cnf -name "ca_$issuer" -extensions "$extensions" \
    -in "$name.csr" -out "$name.pem" -notext "$@" 2>>pki.log
}

# The day 30 days from now, as openssl ca takes it.
pki_end() { date -u -d '+30 days' +%Y%m%d%H%M%SZ; }

# openssl ts -reply's configuration for the authority NAME.pem/key.
tsa_config() {  # NAME
  echo 01 >"$1-serial"
  cat >"$1.cnf" <<CNF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $PWD/$1-serial
signer_cert = $PWD/$1.pem
signer_key = $PWD/$1.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
ordering = no
tsa_name = no
ess_cert_id_chain = no
CNF
}

make_pki() {
  : >pki.cnf
  # Each CA numbers from its own thousand, so that no two certificates share
  # a serial (Wine's crypt32 then takes one signer's certificate for another).
  local first=1000
  for ca in root intermediate signer constrained sub; do
    mkdir -p "ca-$ca" && : >"ca-$ca/index.txt" && echo $first >"ca-$ca/serial"
    first=$((first + 1000))
    cat >>pki.cnf <<CNF
[ca_$ca]
database = ca-$ca/index.txt
serial = ca-$ca/serial
new_certs_dir = ca-$ca
certificate = $ca.pem
private_key = $ca.key
default_md = sha256
default_startdate = 20190101000000Z
default_enddate = $(pki_end)
policy = anything
unique_subject = no
CNF
  done
  cat >>pki.cnf <<CNF
[anything]
commonName = supplied
CNF
  pki_extensions authority "critical, CA:true" "critical, keyCertSign, cRLSign"
  pki_extensions code_signing "CA:false" "critical, digitalSignature" codeSigning
  pki_extensions tls_server "CA:false" "critical, digitalSignature, keyEncipherment" serverAuth
  pki_extensions time_stamping "CA:false" "critical, digitalSignature" "critical, timeStamping"
  pki_extensions no_ca_below "critical, CA:true, pathlen:0" "critical, keyCertSign, cRLSign"
  pki_extensions odd_code_signing "CA:false" "critical, digitalSignature" codeSigning
  echo "1.3.6.1.4.1.99999.7 = critical, DER:05:00" >>pki.cnf
  local days=$((($(date -u +%s) - $(date -u -d 2019-01-01 +%s)) / 86400 + 30))
  faketime -f '@2019-01-01 00:00:00' openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key \
    -out root.pem -days $days -subj "/CN=Kelvo Test Root" \
    -addext "basicConstraints=critical,CA:true" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null || return 1
  pki_issue intermediate "Kelvo Test Intermediate" root authority &&
    pki_issue signer "Kelvo Test Publisher" intermediate code_signing &&
    pki_issue tls "Kelvo Test Web Server" intermediate tls_server &&
    pki_issue expired "Kelvo Test Old Publisher" intermediate code_signing \
      -startdate 20200101000000Z -enddate 20210101000000Z &&
    pki_issue tsa "Kelvo Test Time Stamps" root time_stamping &&
    pki_issue late-tsa "Kelvo Test Late Time Stamps" root time_stamping \
      -startdate 20210101000000Z &&
    pki_issue old-tsa "Kelvo Test Old Time Stamps" root time_stamping \
      -enddate 20200101000000Z &&
    pki_issue minted "Kelvo Test Minted" signer code_signing &&
    pki_issue constrained "Kelvo Test Constrained CA" root no_ca_below &&
    pki_issue sub "Kelvo Test Sub CA" constrained authority &&
    pki_issue deep "Kelvo Test Deep Publisher" sub code_signing &&
    pki_issue odd "Kelvo Test Odd Publisher" intermediate odd_code_signing || return 1
  openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.pem -days 30 \
    -subj "/CN=Kelvo Test Stranger" -addext "extendedKeyUsage=codeSigning" 2>/dev/null || return 1
  cat signer.pem intermediate.pem >chain.pem
  for name in tls expired odd; do cat $name.pem intermediate.pem >$name-chain.pem; done
  cat minted.pem signer.pem intermediate.pem >minted-chain.pem
  cat deep.pem sub.pem constrained.pem >deep-chain.pem
  for name in tsa late-tsa old-tsa signer; do tsa_config $name; done
  mv signer.cnf signer-tsa.cnf
}

# Starts a time-stamp authority with CONFIG (tsa.cnf unless given), its
# clock at TIME when given (faketime's "@YYYY-MM-DD hh:mm:ss", running on
# from there); sets tsa_url (RFC 3161; the older Authenticode protocol at
# ${tsa_url}legacy). Ended with stop_tsa, every one started.
tsa_pids=()
start_tsa() {  # [CONFIG [TIME]]
  local config=${1:-tsa.cnf} port_file
  port_file=$(mktemp -u "$PWD/tsa-port.XXXXXX")
  local clock=()
  [ -z "${2:-}" ] || clock=(faketime -f "$2")
  "${clock[@]}" python3 "$(dirname "${BASH_SOURCE[0]}")/timestamp_server.py" "$config" \
    "$port_file" &
  tsa_pids+=($!)
  while [ ! -s "$port_file" ]; do
    kill -0 "${tsa_pids[-1]}" 2>/dev/null || return 1
    sleep 0.1
  done
  tsa_url=http://127.0.0.1:$(cat "$port_file")/
}

# faketime runs the authority as its child: both are ended.
stop_tsa() {
  local pid
  for pid in "${tsa_pids[@]}"; do
    pkill -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
}
