# A certificate hierarchy made for a test, in the current folder, with
# openssl: a root, an intermediate and under them the signers the tests
# need. Source it; make_pki makes:
#   root.pem            the root (self-signed), the only one to trust
#   intermediate.pem    issued by the root
#   signer.pem/key      code signing, issued by the intermediate
#   chain.pem           signer.pem with the intermediate: what a signature carries
#   tls.pem/key         TLS server authentication only, by the intermediate
#   expired.pem/key     code signing, valid 2020-01-01 to 2021-01-01 only
#   stranger.pem/key    code signing, self-signed: a root nobody trusts
#   tsa.pem/key         time stamping, issued by the root
#   tsa.cnf             openssl ts -reply's configuration for tsa.pem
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

make_pki() {
  : >pki.cnf
  for ca in root intermediate; do
    mkdir -p "ca-$ca" && : >"ca-$ca/index.txt" && echo 1000 >"ca-$ca/serial"
    cat >>pki.cnf <<CNF
[ca_$ca]
database = ca-$ca/index.txt
serial = ca-$ca/serial
new_certs_dir = ca-$ca
certificate = $ca.pem
private_key = $ca.key
default_md = sha256
default_days = 30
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
  openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 30 \
    -subj "/CN=Kelvo Test Root" -addext "basicConstraints=critical,CA:true" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null || return 1
  pki_issue intermediate "Kelvo Test Intermediate" root authority &&
    pki_issue signer "Kelvo Test Publisher" intermediate code_signing &&
    pki_issue tls "Kelvo Test Web Server" intermediate tls_server &&
    pki_issue expired "Kelvo Test Old Publisher" intermediate code_signing \
      -startdate 20200101000000Z -enddate 20210101000000Z &&
    pki_issue tsa "Kelvo Test Time Stamps" root time_stamping || return 1
  openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.pem -days 30 \
    -subj "/CN=Kelvo Test Stranger" -addext "extendedKeyUsage=codeSigning" 2>/dev/null || return 1
  cat signer.pem intermediate.pem >chain.pem
  for name in tls expired; do cat $name.pem intermediate.pem >$name-chain.pem; done
  echo 01 >tsa-serial
  cat >tsa.cnf <<CNF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $PWD/tsa-serial
signer_cert = $PWD/tsa.pem
signer_key = $PWD/tsa.key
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

# Starts the time-stamp authority; sets tsa_url (RFC 3161; the older
# Authenticode protocol at ${tsa_url}legacy). Ended with stop_tsa.
start_tsa() {
  rm -f tsa-port
  python3 "$(dirname "${BASH_SOURCE[0]}")/timestamp_server.py" tsa.cnf tsa-port &
  tsa_pid=$!
  while [ ! -s tsa-port ]; do
    kill -0 $tsa_pid 2>/dev/null || return 1
    sleep 0.1
  done
  tsa_url=http://127.0.0.1:$(cat tsa-port)/
}

stop_tsa() { [ -z "${tsa_pid:-}" ] || kill $tsa_pid 2>/dev/null; }
