#!/usr/bin/env bash
# Makes the seed folders of the fuzz targets in folder $2, one per target (dataset, file, json,
# recordstream, recordhandlers, tsql, pixels, rle, annotsections, bmp, pdu, dicomjsonanswer,
# xmltree, ini, multipart, dates, languageresource, hive, ftpreplies, dicomdir, httpheaders,
# clientmessages), from
# DCMTK's tools, the stand-in image server of the gcc build in $1 (tools/zubserver/zubserver), the
# statements of the translator's tests and the inputs kept under tests/fixtures.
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
    dicomjsonanswer xmltree ini multipart dates languageresource hive ftpreplies dicomdir \
    httpheaders clientmessages localdbrows; do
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

# Dates and times as answers give them, behind the settings byte (bits 0-2 the kind, 3 the
# 12-hour clock, 4-7 the age units), a later date and a birth date apart by a NUL.
date_seed() { # name selector text
    printf "\\x$2%b" "$3" >"$out/dates/$1"
}
date_seed stored b0 '20200105\000019800229'
date_seed japan f2 '20200105\000019991231'
date_seed english f3 '2020-01-05 13:45:00'
date_seed english2 1c '2020/05/31 00:00:01\00002020/05/30'
date_seed english3 fd '1999.12.31 23:59:59'
date_seed time 08 '123045.123'
date_seed shown 0a '2020\xe5\xb9\xb401\xe6\x9c\x8805\xe6\x97\xa5 01:00:00PM'
date_seed weeks c0 '20200110\000020200101'

# Language resources: the shipped ones, escapes and a line the format refuses.
for f in "$source_dir"/data/lang/*/*.res; do
    cp "$f" "$out/languageresource/$(basename "$(dirname "$f")")-$(basename "$f")"
done
printf 'k1\tText\\nwith\\ttab\r\n# comment\n\nk2\tback\\\\slash\n' >"$out/languageresource/escapes"
printf 'a\tb\nbad line\n' >"$out/languageresource/refused"

# The file-type hive: the client's own keys, and values of other types another program wrote.
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\.uidl]\r\n@="KyClient.uidlist"\r\n\r\n[HKEY_CLASSES_ROOT\\KyClient.uidlist\\shell\\open\\command]\r\n@="\\"/opt/ky/kyclient\\" \\"%%1\\""\r\n' \
    >"$out/hive/client"
printf '[HKEY_CLASSES_ROOT\\x]\n@=hex(2):25,00,48,00\n[HKEY_CLASSES_ROOT\\X]\n@=hex(7):41,00,00,00\n[HKEY_CLASSES_ROOT\\q]\n@=hex(b):01,02,03,04,05,06,07,08\n' \
    >"$out/hive/types"

# FTP answers: the piece size, the listing's bound in 16 bytes, then the listing and replies.
printf '\x00\x40a.dcm\r\nb.dcm\r\nfolder/c.dcm\r\n\r\n' >"$out/ftpreplies/listing"
printf '\x03\x01one\ntwo\nthree\n' >"$out/ftpreplies/bounded"
printf '\x07\xff150 Opening data connection\r\n226 Transfer complete\r\n\r\n' >"$out/ftpreplies/replies"

# HTTP headers: the URL asked, a Location, a Content-Type and a Warning, a line each.
printf 'https://pacs:8443/dicom-web/studies/1/series/2/instances/3/thumbnail?viewport=64,64\n../4/thumbnail\nmultipart/related; type="image/jpeg"; boundary="b1b2"\n299 pacs "There are 25 additional results that can be requested"' \
    >"$out/httpheaders/relative"
printf 'http://[::1]:8042/wado/thumb\n//other:99/x\nmultipart/related;boundary=abc;type=x\n299 - There are -5 additional results' \
    >"$out/httpheaders/scheme-relative"
printf 'http://a/b?c#d\n/root/path?q\nmultipart/related; BOUNDARY= x \n199 misc' >"$out/httpheaders/absolute-path"
printf 'https://a/b\nhttp://b/c\n\n' >"$out/httpheaders/downgrade"

# Texts other programs hand the client: command lines, and the records of a search by UID (study,
# series and SOP UID in slots of 65 bytes, the accession number in 129 at 195, the viewer's text
# at 324) and of a study row refresh (the UID in the second slot).
client_record() { # study series sop accession viewer-text
    python3 - "$@" <<'PY'
import sys
record = bytearray(324)
for offset, value in zip((0, 65, 130, 195), sys.argv[1:5]):
    record[offset:offset + len(value)] = value.encode()
sys.stdout.buffer.write(bytes(record) + sys.argv[5].encode() + b"\0")
PY
}
client_record 1.2.3 '' '' '' '' >"$out/clientmessages/record-uid"
client_record 1.2.3 7.7 1.2.3.4.5 '' '' >"$out/clientmessages/record-series"
client_record 1.2.x '' '' '' '' >"$out/clientmessages/record-letter"
client_record '' '' '' "A'1" '' >"$out/clientmessages/record-accession"
client_record 1.2.3 1.2.3.4 '' '' '/Study "1.2.3" /Mode view' >"$out/clientmessages/record-viewer"
{ head -c 65 /dev/zero; printf '1.2.840.10008.1\0'; } >"$out/clientmessages/refresh"
line_number=0
for line in '' '/Cend /Kbd=abc' '/Kbd=abc /Regist' '/Regist /Cend' 'WakeKey="abc"' 'WakeKey=""' \
    '/Std:1.2.3 /Std:1.2.4' 'a.uidl b.UIDL c.dcm' '/Study' '/Cclear /Cnext' '/Cmd=x' '/Cend /Clean' \
    '/Media:"/m/My Disc/DICOMDIR"' '/PatientXml:a.xml x.dcm /PatientXml:b.xml' '/Cend /FatReport:1.2.3' \
    '/Srs:2.1 /Sop:3.1 /A:ACC1 /AnonyRelease PathKey="k 1" /Key:"L" /Cmd=view' '/Signal:KyTestSignal /Std:1'; do
    printf '%s' "$line" >"$out/clientmessages/line-$((line_number++))"
done
# Search request texts (byte 0 the patient ID's length, bytes 1 to 4 the days a date widens by).
printf '\x08\x00\x03\x00\x03ID|12345,DATE|20240305,NAME|A' >"$out/clientmessages/request-id-date"
printf '\x02\x00\x00\x00\x01ID|A\xc3\xa9Z,ACC_NO|A1,FROM_DATE|20240229,TO_DATE|20241301' \
    >"$out/clientmessages/request-range"
printf '\x01\xff\xff\xff\xffDATE|00010101,MODALITY|CT\\MR,RESTORE|1,NOCL|1,LASTVIEW|0,OPENAS|1' \
    >"$out/clientmessages/request-flags"
cp "$source_dir"/tests/fixtures/text-fuzz/messages-* "$out/clientmessages/"

# The local database's rows: byte 0 the reader (0 studies; 1 images, 3 with a record per frame),
# then rows apart by 0x1E of values apart by 0x1F, in the order of the searches' select lists.
python3 - "$out/localdbrows" <<'PY'
import sys
study = ["P001", "ACC1", "S1", "佐藤^花子", "SATO^HANAKO", "サトウ^ハナコ", "F", "19700102",
         "O'Brien said C:\\temp", "054Y", "1.2.392.1", "20240305", "101500", "INTERNAL", "Dr A", "Dr B",
         "Dr C", "General Hospital", "Radiology", "CT1", "CT", "CHEST", "CT chest", "158.5", "50", "CTAE",
         "OTHER1", "Maker", "1.0", "ST1", "3", "5", "5", "0", "2024-03-05 10:20:30", "20240305", "r1", "",
         "", "", "r5", "1", "seen", "reader", "1", "2", "3", "PR", "1", "note", "20240306", "x"]
short = ["P002", "", "", "", "", "", "M", "1980", "", "", "1.2.392.2", "2024031", "", "", "", "", "",
         "", "", "", "MR", "", "", "abc", "-1"]
def image(series, number, sop, frames, width):
    row = [series, number, sop, "CT", "CHEST", "CT chest", "one", "proto", "1", "1.2.840.10008.5.1.4.1.1.2",
           "", "1.5", "L\\P", "0\\0\\0", "1\\0\\0\\0\\1\\0", "5.1", "2", "SE", "90", "-12.5", "101010",
           "MLO", "", "R", "2", "0.5", "12", "0.7", "0.7", "40", width, "comment", frames, "20240305",
           "1010", "1", "done", "C1", "concept"]
    return row
def seed(name, selector, rows):
    with open(f"{sys.argv[1]}/{name}", "wb") as f:
        f.write(bytes([selector]) + b"\x1e".join(b"\x1f".join(v.encode() for v in row) for row in rows))
seed("studies", 0, [study, short, study[:35]])
images = [image("1.2.3.1", "1", "1.2.3.1.1", "3", "400"), image("1.2.3.1", "1", "1.2.3.1.2", "", "0"),
          image("1.2.3.2", "", "1.2.3.2.1", "1", "350"), image("1.2.3.1", "1", "1.2.3.1.3", "2", "-5")]
seed("images", 1, images)
seed("frames", 3, images)
seed("image-short", 3, [images[0][:3], images[1][:33]])
PY

# Media directories: a patient, a study, a series and images the harness's media folder holds
# (in several cases, beside a link out of it and a FIFO), in both little-endian encodings.
dicomdir_dump() { # file id of the third image
    printf '%s\n' '(0002,0001) OB 00\01' '(0002,0002) UI =MediaStorageDirectoryStorage' \
        '(0002,0003) UI [1.2.3.99]' '(0002,0010) UI =LittleEndianExplicit' '(0004,1130) CS [TEST]' \
        '(0004,1220) SQ (Sequence with undefined length)'
    record() { # type, then element lines
        printf '(fffe,e000) na (Item with undefined length)\n(0004,1430) CS [%s]\n' "$1"
        shift
        printf '%s\n' "$@" '(fffe,e00d) na (ItemDelimitationItem)'
    }
    record PATIENT '(0010,0010) PN [Yamada^Taro]' '(0010,0020) LO [P1]'
    record STUDY '(0008,0020) DA [20190401]' '(0008,0030) TM [101010]' '(0020,000d) UI [1.2.3.4]' \
        '(0008,1030) LO [Chest, PA]'
    record SERIES '(0008,0060) CS [OT]' '(0020,000e) UI [1.2.3.4.1]' '(0020,0011) IS [3]'
    record IMAGE '(0004,1500) CS [DICOM\IM000001]' '(0004,1511) UI [1.2.3.4.1.1]' \
        '(0004,1510) UI =SecondaryCaptureImageStorage' '(0020,0013) IS [1]'
    record IMAGE '(0004,1500) CS [DICOM\SUB\IM000002]' '(0004,1511) UI [1.2.3.4.1.2]' '(0028,0008) IS [3]'
    record IMAGE "(0004,1500) CS [$1]" '(0004,1511) UI [1.2.3.4.1.3]'
    record IMAGE '(0004,1500) CS [DICOM\OUT]' '(0004,1511) UI [1.2.3.4.1.4]'
    record IMAGE '(0004,1500) CS [DICOM\IN]' '(0004,1511) UI [1.2.3.4.1.5]'
    record IMAGE '(0004,1500) CS [DICOM\FIFO]' '(0004,1511) UI [1.2.3.4.1.6]'
    printf '(fffe,e0dd) na (SequenceDelimitationItem)\n'
}
dicomdir_dump 'LOWER\SUB\IM000003' >"$work/dicomdir.dump"
dump2dcm -q "$work/dicomdir.dump" "$out/dicomdir/media"
dump2dcm -q -F +ti "$work/dicomdir.dump" "$out/dicomdir/media-implicit"
dicomdir_dump 'lower\A,B' >"$work/dicomdir.dump"
dump2dcm -q "$work/dicomdir.dump" "$out/dicomdir/media-comma"
cp "$source_dir"/tests/fixtures/text-fuzz/dates-* "$out/dates/"
cp "$source_dir"/tests/fixtures/text-fuzz/language-* "$out/languageresource/"
cp "$source_dir"/tests/fixtures/platform-fuzz/hive-* "$out/hive/"
cp "$source_dir"/tests/fixtures/platform-fuzz/ftp-* "$out/ftpreplies/"
cp "$source_dir"/tests/fixtures/dicom-fuzz/dicomdir-* "$out/dicomdir/"
cp "$source_dir"/tests/fixtures/server-fuzz/headers-* "$out/httpheaders/"
cp "$source_dir"/tests/fixtures/localdb-fuzz/rows-* "$out/localdbrows/"

# Annotation sections, peers' PDU streams: the inputs kept for them.
cp "$source_dir"/tests/fixtures/annot-fuzz/sections-* "$out/annotsections/"
cp "$source_dir"/tests/fixtures/dicom-fuzz/pdu-* "$out/pdu/"
cp "$source_dir"/tests/fixtures/dicom-fuzz/file-* "$out/file/"
for target in "$out"/*; do
    echo "$(basename "$target"): $(find "$target" -type f | wc -l) seeds"
done
