#!/usr/bin/python3
# Writes the small hostile table fixtures of tst_tablesource and copies them into the corpora of
# the fuzz targets that read them: a workbook whose two cells span the whole grid, one whose
# shared strings claim to inflate past the cap, text lists and tables whose lines end in a lone
# CR, and a member list with a quote that never closes. Run with /usr/bin/python3 from this folder.
import os
import shutil
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'


def workbook_parts(sheets, shared=None):
    """The smallest workbook around one sheet body (sheets: [(name, rows xml, unused)])."""
    name, rows, _ = sheets[0]
    rels = '<Relationship Id="rId1" Type="%sworksheet" Target="worksheets/sheet1.xml"/>' % REL
    parts = {
        '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>',
        '_rels/.rels': '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="%sofficeDocument" Target="xl/workbook.xml"/></Relationships>' % REL,
        'xl/workbook.xml': '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="%s" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN_NS, REL[:-1], name),
        'xl/worksheets/sheet1.xml': '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN_NS, rows),
    }
    if shared is not None:
        rels += '<Relationship Id="rId2" Type="%ssharedStrings" Target="sharedStrings.xml"/>' % REL
        parts['xl/sharedStrings.xml'] = '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s">%s</sst>' % (MAIN_NS, ''.join(shared))
    parts['xl/_rels/workbook.xml.rels'] = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>' % rels
    return parts


def write_zip(name, parts):
    path = os.path.join(HERE, name)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for part, text in parts.items():
            z.writestr(zipfile.ZipInfo(part, (2020, 1, 1, 0, 0, 0)), text.encode('utf-8'), zipfile.ZIP_DEFLATED)
    return path

FUZZ = os.path.join(HERE, '..', 'fuzz')


def corpus(target, name):
    folder = os.path.join(FUZZ, target)
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(os.path.join(HERE, name), os.path.join(folder, name.replace('.', '_') + '.bin'))


# One cell in the last column of row 1 and one in the last row: 1.5 KB spanning 1,048,576 x 16,384.
write_zip('far_corners.xlsx', workbook_parts(
    [('Sheet1', '<row r="1"><c r="XFD1" t="inlineStr"><is><t>最后一列</t></is></c></row>'
                '<row r="1048576"><c r="A1048576" t="inlineStr"><is><t>13800138000</t></is></c></row>', '')]))
corpus('fuzz_xlsx_reader', 'far_corners.xlsx')

# Shared strings whose zip entry claims 2 GiB once inflated: the sizes in the local header and
# the central directory are patched after writing; the data itself is tiny.
claim = 'shared_strings_claim.xlsx'
write_zip(claim, workbook_parts([('Sheet1', '<row r="1"><c r="A1" t="s"><v>0</v></c></row>', '')],
                                shared=['<si><t>号码</t></si>']))
data = bytearray(open(os.path.join(HERE, claim), 'rb').read())
with zipfile.ZipFile(os.path.join(HERE, claim)) as z:
    info = z.getinfo('xl/sharedStrings.xml')
    local = info.header_offset
huge = 0x7FFFFFFF
struct.pack_into('<I', data, local + 22, huge)
# Every central entry: patch the one whose name is the shared strings part.
pos = data.find(b'PK\x01\x02')
while pos >= 0:
    name_len, = struct.unpack_from('<H', data, pos + 28)
    name = bytes(data[pos + 46:pos + 46 + name_len])
    if name == b'xl/sharedStrings.xml':
        struct.pack_into('<I', data, pos + 24, huge)
    pos = data.find(b'PK\x01\x02', pos + 4)
open(os.path.join(HERE, claim), 'wb').write(bytes(data))
corpus('fuzz_xlsx_reader', claim)

# Lines that end in a lone CR, as spreadsheet programs on some desktops save text.
open(os.path.join(HERE, 'lone_cr.txt'), 'wb').write(b'13800138000\r13900139000\r13700137000\r')
open(os.path.join(HERE, 'lone_cr.csv'), 'wb').write(
    '手机,姓名\r13800138000,张三\r13900139000,"李\r四"\r13700137000,王五\r'.encode('utf-8'))
corpus('fuzz_text_table', 'lone_cr.txt')
corpus('fuzz_text_table', 'lone_cr.csv')

# 1,000 members; the second name was typed with an opening quote only.
rows = ['姓名,手机']
for i in range(1000):
    name = '"小明' if i == 1 else '会员%d' % (i + 1)
    rows.append('%s,139%08d' % (name, i))
open(os.path.join(HERE, 'unclosed_quote.csv'), 'wb').write(('\n'.join(rows) + '\n').encode('utf-8'))
corpus('fuzz_text_table', 'unclosed_quote.csv')

# Texts as spreadsheet programs escape them: a literal "_x0041_" (its underscore escaped) and
# units XML cannot hold (U+FFFE, U+FFFF, U+0001), in a shared string and an inline string.
write_zip('escaped_units.xlsx', workbook_parts(
    [('Sheet1', '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>a_xFFFE_b_xffff_c_x0001_</t></is></c>'
                '<c r="C1" t="s"><v>1</v></c></row>', '')],
    shared=['<si><t>_x005F_x0041_ literal</t></si>', '<si><t>_x41_ _x004G_ _x0041</t></si>']))
corpus('fuzz_xlsx_reader', 'escaped_units.xlsx')

# Shared-string bombs, for the fuzz corpus only (the tests make their own): more strings than
# the table holds, and more characters (a few dozen KB that inflate to tens of MB).
def bomb(name, items):
    parts = workbook_parts([('Sheet1', '<row r="1"><c r="A1" t="s"><v>0</v></c></row>', '')], shared=[])
    parts['xl/sharedStrings.xml'] = parts['xl/sharedStrings.xml'].replace('</sst>', items + '</sst>')
    with zipfile.ZipFile(os.path.join(FUZZ, 'fuzz_xlsx_reader', name), 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for part, text in parts.items():
            z.writestr(zipfile.ZipInfo(part, (2020, 1, 1, 0, 0, 0)), text.encode('utf-8'), zipfile.ZIP_DEFLATED)


bomb('shared_string_count_bomb.bin', '<si/>' * (8 * 1024 * 1024 + 1))
bomb('shared_string_text_bomb.bin', ('<si><t>' + 'a' * 32767 + '</t></si>') * 2049)

# A heading of 500,001 columns over a few lines, for the text target's corpus (the tests make
# the 20,000-line file themselves).
with open(os.path.join(FUZZ, 'fuzz_text_table', 'wide_heading_csv.bin'), 'wb') as f:
    f.write(b',' * 500000 + b'x\n')
    for i in range(20):
        f.write(b'139%08d\n' % i)
