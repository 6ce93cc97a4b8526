#!/usr/bin/env bash
# Makes the seed folders of the fuzz targets in folder $2, one per target (dataset, file, json,
# recordstream, recordhandlers, tsql, pixels, rle, annotsections, bmp, pdu, dicomjsonanswer,
# xmltree, ini, multipart), from DCMTK's tools,
# the stand-in image server of the gcc build in $1 (tools/zubserver/zubserver), the statements
# of the translator's tests and the inputs kept under tests/fixtures.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
for target in dataset file json recordstream recordhandlers tsql pixels rle annotsections bmp pdu \
    dicomjsonanswer xmltree ini multipart; do
    mkdir -p "$out/$target"
done

# Prefixes a file with selector bytes (hexadecimal) into a seed.
prefixed() { # hex source target
    { printf "$(sed 's/../\\x&/g' <<<"$1")"; cat "$2"; } >"$3"
}

# DICOM: the pixel corpus of the tests (phantoms wrapped and compressed by DCMTK).
mkdir "$work/corpus"
"$source_dir/tests/image/fixtures/make_corpus.sh" "$work/corpus" >/dev/null 2>&1
cd "$work/corpus"
for f in *_raw.dcm *_sv1.dcm *_jls.dcm *_rle.dcm; do
    cp "$f" "$out/file/$f"
    dcm2json "$f" "$out/json/${f%.dcm}.json" 2>/dev/null || true
    # A QIDO-RS answer is an array of such objects; outside XML, the Native DICOM Model of them.
    if [[ -s $out/json/${f%.dcm}.json ]]; then
        { printf '['; cat "$out/json/${f%.dcm}.json"; printf ','; cat "$out/json/${f%.dcm}.json"; printf ']'; } \
            >"$out/dicomjsonanswer/${f%.dcm}"
    fi
    dcm2xml -q --native-format "$f" "$out/xmltree/${f%.dcm}.xml" 2>/dev/null || true
    for encoding in 0 1 2; do
        option=$([[ $encoding == 0 ]] && echo +ti || ([[ $encoding == 1 ]] && echo +te || echo +tb))
        if dcmconv -q -F "$option" "$f" "$work/set" 2>/dev/null; then
            prefixed "0$encoding" "$work/set" "$out/dataset/${f%.dcm}-$encoding"
        fi
    done
done
# The frames themselves, for the pixel targets: each fragment as dcmdump writes it, behind the
# selector bytes of its kind (raw 0, JPEG lossless 3, JPEG-LS 5, JPEG 2000 6, RLE 8; 64x64 16-bit
# grey).
for f in *_sv1.dcm *_jls.dcm *_rle.dcm; do
    mkdir -p "$work/frames/$f"
    (cd "$work/frames/$f" && dcmdump -q +W . "$work/corpus/$f" >/dev/null 2>&1) || true
done
for frame in "$work"/frames/*/*; do
    [[ -s $frame ]] || continue
    name=$(basename "$(dirname "$frame")")-$(basename "$frame")
    case $name in
    *_sv1*) prefixed 033f3f3c0f000000 "$frame" "$out/pixels/$name" ;;
    *_jls*) prefixed 053f3f3c0f000000 "$frame" "$out/pixels/$name" ;;
    *_rle*)
        prefixed 083f3f3c0f000000 "$frame" "$out/pixels/$name"
        prefixed 3f3f0200 "$frame" "$out/rle/$name"
        ;;
    esac
done
for raw in *.raw; do
    head -c 8192 "$raw" >"$work/head"
    prefixed 003f3f3c0f000000 "$work/head" "$out/pixels/$raw"
done
for codestream in *.j2k; do
    prefixed 063f3f3c0f000000 "$codestream" "$out/pixels/$codestream"
done

# Pictures: the phantoms as .bmp files of several depths.
for picture in grey8.pgm rgb8.ppm; do
    convert "$picture" -resize 40x40 "BMP3:$out/bmp/${picture%.*}-24.bmp" 2>/dev/null || true
    convert "$picture" -resize 40x40 -colors 16 "BMP3:$out/bmp/${picture%.*}-4.bmp" 2>/dev/null || true
    convert "$picture" -resize 40x40 -type palette "BMP3:$out/bmp/${picture%.*}-8.bmp" 2>/dev/null || true
    convert "$picture" -resize 40x40 -monochrome "BMP3:$out/bmp/${picture%.*}-1.bmp" 2>/dev/null || true
done

# The stand-in image server's answers: a few rows of each table the handlers read.
cd "$work"
mkdir -p data/profiles
printf '[RULE]\r\nA=1\nB=2\r\n' >data/profiles/i18n.ini
"$build/tools/zubserver/zubserver" --port 0 --data "$work/data" --db "$work/zub.db" >"$work/port" &
server_pid=$!
for _ in $(seq 100); do
    grep -q '^port ' "$work/port" 2>/dev/null && break
    sleep 0.1
done
port=$(awk '/^port /{print $2}' "$work/port")
sqlite3 "$work/zub.db" <<'SQL'
INSERT INTO BodyPartCodeMaster VALUES (1, 'HEAD'), (2, 'CHEST'), (-2147483648, 'WHOLE');
INSERT INTO UserInfo VALUES ('tanaka', 'pw1', 'Tanaka Taro', 'admin', 'admin'), ('sato', '', '佐藤', 'admin', 'admin');
INSERT INTO OperationLog (UserName, Exam_ID, Action, Note, Patient_ID, Patient_Name, Study_Date, Modality, Place)
    VALUES ('tanaka', 'E1', 'VIEW', 'note', 'P1', '山田^花子', '20240101', 'CT', 'WS1');
INSERT INTO AnnotationValid VALUES ('E1', '1.2.3', '1.2.3.4.5', '1', 1, 'tanaka', '20240101');
INSERT INTO AnnotationValid VALUES ('E1', '1.2.3', '1.2.3.4.6', '', 0, 'sato', '20240102');
INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Sex) VALUES ('P1', '山田^花子', 'F');
INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality) VALUES ('E1', '1.2.3', '20240101', 'CT');
INSERT INTO BaseInfo VALUES ('E1', 'P1', 'A1');
SQL
ask() { # seed-name body
    curl -s -o "$work/answer" --data-binary "MfcISAPICommand=$2"$'\r\n' \
        "http://127.0.0.1:$port/ZubServer/ZubServer.dll" || return 0
    cp "$work/answer" "$work/$1"
}
ask bodyparts "sqlminus&file=selectBodyPartCodeMaster.sql"
ask tableexists "sqlminus&file=checkTableExist.sql&table=StudyInfo"
ask columnexists "sqlminus&file=checkColumnExist.sql&table=StudyInfo&column=Nothing"
ask users "getUserInfo&USER="
ask encryption "getEncryption&PASSWD=secret&CONTEXT=PLAIN&TYPE=TOLVARN"
ask log "sqlminus&file=SelectKyLog02.sql&where="
ask annotated "sqlminus&file=SelectAntValid3.sql&examID=%27E1%27&studyID=%271.2.3%27"
ask studies "sqlminus&file=SelectStudy26.sql&where=Study_Date%3E%3D%2720000101%27"
ask patients "sqlminus&file=SelectRefPatient.sql&where="
ask profile "getProfile&NAME=i18n.ini"
ask missing "getProfile&NAME=none.ini"
for answer in bodyparts tableexists columnexists users encryption log annotated studies patients; do
    [[ -f $work/$answer ]] && prefixed 01 "$work/$answer" "$out/recordstream/$answer"
done
# The record handler target: bits 2 and up of the first byte choose the handler, bits 0 and 1
# the code page (1: CP932).
for pair in log:01 annotated:05 users:09 encryption:0d profile:11 missing:11; do
    answer=${pair%%:*}
    [[ -f $work/$answer ]] && prefixed "${pair#*:}" "$work/$answer" "$out/recordhandlers/$answer"
done
cp "$source_dir"/tests/fixtures/server-fuzz/stream-* "$out/recordstream/"
cp "$source_dir"/tests/fixtures/server-fuzz/handlers-* "$out/recordhandlers/"

# Statements: every string literal of the translator's tests, behind each dialect's byte.
python3 - "$source_dir/tests/platform/TsqlTranslatorTest.cpp" "$out/tsql" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
literals = {m.encode("utf-8").decode("unicode_escape").encode("latin-1", "replace")
            for m in re.findall(r'"((?:[^"\\\n]|\\.){6,})"', text)}
for n, literal in enumerate(sorted(literals)):
    with open(f"{sys.argv[2]}/stmt-{n}", "wb") as f:
        f.write(bytes([n % 4]) + literal)
PY

# Settings texts: a media list, common settings, the server's profile and the annotation
# sections kept (annotation files are settings texts too), and a hand-over XML.
printf '[Common]\r\nDICOMDIRSection=2\r\n[DICOMDIR001]\r\nDICOMDIR=/media/a/DICOMDIR\r\nReportId=R1\r\n[Patient]\r\nPatientId=P1\r\nBirthDate=19700101\r\n' \
    >"$out/ini/medialist"
printf '; comment\n[SEARCH]\nLISTCOLOR:BACK=255, 255 ,0\nPOS=10,20\nRECT=1,2,3,4\nVAL=0.5\n\tcontinued\n[OPTION]\nWAKESLEEP=+7\nFLAG=beta\n' \
    >"$out/ini/common"
cp "$work/data/profiles/i18n.ini" "$out/ini/i18n"
cp "$source_dir"/tests/fixtures/annot-fuzz/sections-* "$source_dir"/tests/fixtures/settings-fuzz/ini-* "$out/ini/"
printf '<?xml version="1.0"?>\n<root><Patient id="P1"><Study uid="1.2.3" date="20240101"><![CDATA[x]]><!-- c --></Study></Patient></root>\n' \
    >"$out/xmltree/handover.xml"

# Multipart answers: the boundary's length, the piece size, the boundary, the answer.
python3 - "$out/multipart" <<'PY'
import sys
def pixels(n): return bytes((i * 31 + 7) & 0xFF for i in range(n))
answers = {
    "two": (b"abcXYZ", 7, b"--abcXYZ\r\nContent-Type: application/dicom\r\n\r\n" + pixels(700)
            + b"\r\n--abcXYZ\r\n\r\n" + pixels(45) + b"\r\n--abcXYZ--\r\n"),
    "near": (b"b1", 3, b"preamble\r\n--b1\r\n\r\n\r\n--b\r\n-b1\r--b1\r\n--B1\n--b1" + pixels(100) + b"\r\n--b1--"),
    "overlap": (b"\r\n--", 0, b"\r\n--\r\n--\r\n--x\r\n--\r\n--" + pixels(33)),
    "long": (b"x" * 70, 64, (b"\r\n--" + b"x" * 70 + b"\r\n\r\n" + pixels(200)) * 3),
}
for name, (boundary, piece, body) in answers.items():
    with open(f"{sys.argv[1]}/{name}", "wb") as f:
        f.write(bytes([len(boundary), piece]) + boundary + body)
PY

# Annotation sections, peers' PDU streams: the inputs kept for them.
cp "$source_dir"/tests/fixtures/annot-fuzz/sections-* "$out/annotsections/"
cp "$source_dir"/tests/fixtures/dicom-fuzz/pdu-* "$out/pdu/"
cp "$source_dir"/tests/fixtures/dicom-fuzz/file-* "$out/file/"
for target in "$out"/*; do
    echo "$(basename "$target"): $(find "$target" -type f | wc -l) seeds"
done
