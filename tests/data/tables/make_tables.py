#!/usr/bin/python3
# Writes the table fixtures of tst_tablesource: workbooks assembled part by part with zipfile
# (so every cell form a writer may use is present), .xls through xlwt, and text files in
# several encodings, broken ones too. Run with /usr/bin/python3 from this folder.
import os
import shutil
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))

CONTENT_TYPES = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
</Types>'''

ROOT_RELS = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>'''

REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'


def workbook_parts(sheets, shared=None, styles=None, date1904=False, chart_sheet=None, active_tab=None):
    """sheets: list of (name, sheet xml body inside <sheetData>, extra before sheetData)."""
    parts = {'[Content_Types].xml': CONTENT_TYPES, '_rels/.rels': ROOT_RELS}
    rels = []
    entries = []
    for i, (name, rows, before) in enumerate(sheets, start=1):
        rels.append('<Relationship Id="rId%d" Type="%sworksheet" Target="worksheets/sheet%d.xml"/>' % (i, REL, i))
        entries.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i, i))
        parts['xl/worksheets/sheet%d.xml' % i] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<worksheet xmlns="%s" xmlns:r="%s">%s<sheetData>%s</sheetData></worksheet>'
            % (MAIN_NS, REL[:-1], before, rows))
    if chart_sheet:
        n = len(sheets) + 1
        rels.append('<Relationship Id="rId%d" Type="%schartsheet" Target="chartsheets/sheet1.xml"/>' % (n, REL))
        entries.insert(1, '<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (chart_sheet, n, n))
        parts['xl/chartsheets/sheet1.xml'] = '<chartsheet xmlns="%s"/>' % MAIN_NS
    if shared is not None:
        rels.append('<Relationship Id="rIdS" Type="%ssharedStrings" Target="sharedStrings.xml"/>' % REL)
        parts['xl/sharedStrings.xml'] = (
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (MAIN_NS, len(shared), len(shared), ''.join(shared)))
    if styles is not None:
        rels.append('<Relationship Id="rIdT" Type="%sstyles" Target="/xl/styles.xml"/>' % REL)
        parts['xl/styles.xml'] = styles
    parts['xl/_rels/workbook.xml.rels'] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>'
        % ''.join(rels))
    parts['xl/workbook.xml'] = (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<workbook xmlns="%s" xmlns:r="%s">%s%s<sheets>%s</sheets></workbook>'
        % (MAIN_NS, REL[:-1], '<workbookPr date1904="1"/>' if date1904 else '<workbookPr/>',
           '' if active_tab is None else '<bookViews><workbookView activeTab="%d"/></bookViews>' % active_tab,
           ''.join(entries)))
    return parts


def write_zip(name, parts):
    path = os.path.join(HERE, name)
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        for part, text in parts.items():
            z.writestr(part, text.encode('utf-8'))
    return path


# Style 0 general, 1 built-in short date (14), 2 custom Chinese date, 3 time (20), 4 date and
# time (22), 5 a custom number format with a colour and quoted text that is not a date.
STYLES = '''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="%s">
<numFmts count="2"><numFmt numFmtId="176" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/>
<numFmt numFmtId="177" formatCode="[Red]0.00&quot;元 days&quot;"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="14"/></cellStyleXfs>
<cellXfs count="6"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="176"/><xf numFmtId="20"/><xf numFmtId="22"/><xf numFmtId="177"/></cellXfs>
</styleSheet>''' % MAIN_NS

SHARED = [
    '<si><t>手机</t></si>',
    '<si><t>姓名</t></si>',
    '<si><t>生日</t></si>',
    '<si><t>金额</t></si>',
    '<si><t>张三</t></si>',
    # Rich text runs, and a phonetic guide that is not part of the value.
    '<si><r><rPr><b/></rPr><t>李</t></r><r><t xml:space="preserve">四 </t></r><rPh sb="0" eb="1"><t>リ</t></rPh></si>',
    '<si><t/></si>',
    '<si><t>备注</t></si>',
]


def c(ref, value, t=None, s=None):
    attrs = ' r="%s"' % ref
    if t:
        attrs += ' t="%s"' % t
    if s:
        attrs += ' s="%d"' % s
    return '<c%s><v>%s</v></c>' % (attrs, value)


ROWS1 = ''.join([
    '<row r="1">' + c('A1', 0, 's') + c('B1', 1, 's') + c('C1', 2, 's') + c('D1', 3, 's')
    + '<c r="E1"/>' + c('F1', 7, 's') + '</row>',
    '<row r="2">' + c('A2', '13800138000') + c('B2', 4, 's') + c('C2', 29221, s=1) + c('D2', '0.30000000000000004')
    + c('E2', 1, 'b') + '<c r="F2" t="inlineStr"><is><t>行内 文本</t></is></c></row>',
    # Row 3 is not stored at all; row 4 is stored but every cell is empty.
    '<row r="4"><c r="A4" s="1"/>' + c('B4', 6, 's') + '</row>',
    '<row r="5">' + c('A5', '1.3912345678E10') + c('B5', 5, 's') + c('C5', 33000, s=2) + c('D5', '-12.5', s=5)
    + c('E5', 0, 'b') + '<c r="F5" t="str"><f>A5&amp;""</f><v>公式结果</v></c></row>',
    '<row r="6">' + c('A6', '123456789012345678') + c('C6', '44197.5', s=4) + c('D6', '0.75', s=3)
    + '<c r="E6" t="e"><v>#N/A</v></c><c r="F6" t="d"><v>2021-03-04T05:06:07</v></c></row>',
    # Trailing rows with styled empty cells: not data.
    '<row r="7"><c r="A7" s="1"/></row><row r="9"><c r="B9" t="s"><v>6</v></c></row>',
])

# A sheet whose table starts on row 3, written without cell references (some writers do that).
ROWS2 = ''.join([
    '<row r="3"><c t="inlineStr"><is><t>号码</t></is></c><c t="inlineStr"><is><t>名称</t></is></c></row>',
    '<row><c><v>13912345678</v></c><c t="inlineStr"><is><t>王五</t></is></c></row>',
    '<row><c/><c><v>7</v></c><c><v>8</v></c></row>',
])

parts = workbook_parts([('号码', ROWS1, '<dimension ref="A1:F9"/>'), ('第二页', ROWS2, ''), ('空表', '', '')],
                       shared=SHARED, styles=STYLES, chart_sheet='图表')
write_zip('phones.xlsx', parts)

# Same workbook, the file cut in half.
with open(os.path.join(HERE, 'phones.xlsx'), 'rb') as f:
    data = f.read()
with open(os.path.join(HERE, 'truncated.xlsx'), 'wb') as f:
    f.write(data[:len(data) // 2])

# The 1904 date system shifts every date by 1462 days.
write_zip('date1904.xlsx', workbook_parts(
    [('Sheet1', '<row r="1">' + c('A1', 27759, s=1) + '</row>', '')], styles=STYLES, date1904=True))

# Dates written as ISO text on days whose local midnight some zones skip (Shanghai 1948-05-01,
# Sao Paulo 2018-11-04): read as written, in every zone.
write_zip('gap_dates.xlsx', workbook_parts(
    [('Sheet1', '<row r="1"><c r="A1" t="d"><v>1948-05-01T00:00:00</v></c></row>'
      '<row r="2"><c r="A2" t="d"><v>2018-11-04</v></c></row>'
      '<row r="3"><c r="A3" t="d"><v>1948-05-01T00:30:00</v></c></row>'
      '<row r="4">' + c('A4', 17654, s=1) + '</row>', '')], styles=STYLES))

# Intact zip, but the sheet XML breaks off after two rows.
broken = workbook_parts([('Sheet1', '', '')])
broken['xl/worksheets/sheet1.xml'] = (
    '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1"><v>1</v></c></row>'
    '<row r="2"><c r="A2"><v>2</v></c></row><row r="3"><c r="A3"><v>3</v' % MAIN_NS)
write_zip('broken_sheet.xlsx', broken)

# Sheet XML in every form the syntax allows: a namespace prefix, attributes in another order and
# quoted with apostrophes, entity and character references, CDATA, comments and processing
# instructions between cells, white space inside tags, an inline string in rich-text runs.
SYNTAX_SHEET = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<!-- written by hand -->\n'
    '<x:worksheet xmlns:x="%s" xmlns:r="%s"><x:sheetData>'
    '<x:row r="1"><x:c t=\'inlineStr\' r=\'A1\'><x:is><x:t>A&amp;B &lt;&#x4E2D;&#25991;&gt;</x:t></x:is></x:c>'
    '<?pi ignored?><x:c\n  s="0"\tr="B1"  ><x:v><![CDATA[1<2]]></x:v></x:c><!-- a comment --></x:row>'
    '<x:row r="2" ><x:c r="A2" t="str"><x:f>"a"&amp;"b"</x:f><x:v>a&#13;b</x:v></x:c>'
    '<x:c r="B2" t="inlineStr"><x:is><x:r><x:t xml:space="preserve"> 前 </x:t></x:r><x:rPh sb="0" eb="1"><x:t>ゼン</x:t></x:rPh>'
    '<x:r><x:t>后</x:t></x:r></x:is></x:c></x:row>'
    '<x:row r="3"><x:c r="A3"><x:v>13800138000</x:v></x:c><x:c r="B3" t="s"><x:v> 0 </x:v></x:c></x:row>'
    '</x:sheetData></x:worksheet>' % (MAIN_NS, REL[:-1]))
syntax = workbook_parts([('Sheet1', '', '')], shared=['<si><t>共享</t></si>'])
syntax['xl/worksheets/sheet1.xml'] = SYNTAX_SHEET
write_zip('sheet_syntax.xlsx', syntax)

# Well-formed up to its third row, which uses a prefix that was never declared.
undeclared = workbook_parts([('Sheet1', '', '')])
undeclared['xl/worksheets/sheet1.xml'] = (
    '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1"><v>1</v></c></row>'
    '<row r="2"><c r="A2"><v>2</v></c></row><row r="3"><y:c r="A3"><v>3</v></y:c></row></sheetData></worksheet>'
    % MAIN_NS)
write_zip('undeclared_prefix.xlsx', undeclared)

# A zip that holds no workbook at all.
write_zip('not_workbook.xlsx', {'readme.txt': '这不是工作簿'})

with open(os.path.join(HERE, 'not_zip.xlsx'), 'w', encoding='utf-8') as f:
    f.write('13800138000\n13900139000\n')

open(os.path.join(HERE, 'empty.xlsx'), 'wb').close()

# What an office suite writes for a workbook with an opening password: an OLE compound file
# whose content is the stream "EncryptedPackage" (the directory names it in UTF-16).
ole = bytearray(b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 504)
ole[0x1E:0x20] = (9).to_bytes(2, 'little')
directory = bytearray(512)
name = 'EncryptedPackage'.encode('utf-16-le')
directory[128:128 + len(name)] = name
with open(os.path.join(HERE, 'encrypted.xlsx'), 'wb') as f:
    f.write(bytes(ole) + bytes(directory) + b'\x55' * 1024)

# Text files.
def write_text(name, text, encoding, bom=b''):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(bom + text.encode(encoding))

CSV = '手机,姓名,备注\r\n13800138000,张三,"北京,朝阳"\r\n13900139000,李四,"说""好""的"\r\n'
write_text('utf8.csv', CSV, 'utf-8')
write_text('utf8_bom.csv', CSV, 'utf-8', b'\xEF\xBB\xBF')
write_text('utf16le.csv', CSV, 'utf-16-le', b'\xFF\xFE')
write_text('utf16be.csv', CSV, 'utf-16-be', b'\xFE\xFF')
write_text('gbk.csv', CSV, 'gbk')
# Quoted line breaks, a blank heading, blank lines inside and at the end, a short row.
write_text('quoted.csv', '号码,,地址\n"13800138000",甲,"第一行\n第二行"\n\n13700137000\n\n\n', 'utf-8')
write_text('header_only.csv', '手机,姓名\r\n', 'utf-8')
write_text('blank_lines.csv', '\r\n\r\n', 'utf-8')
write_text('numbers.txt', '13800138000\n\n 13900139000 \n13700137000abc\n', 'gbk')
write_text('gbk_lines.txt', '张三\r\n李四\r\n', 'gbk')
open(os.path.join(HERE, 'empty.csv'), 'wb').close()
write_text('really_text.xls', '手机\n13800138000\n', 'gbk')

# The tab a workbook opens at: the third tab ("二", after the chart sheet), or the chart sheet
# itself, which is no table.
ONE_CELL = lambda text: '<row r="1"><c r="A1" t="inlineStr"><is><t>%s</t></is></c></row>' % text
TABBED = [('一', ONE_CELL('一'), ''), ('二', ONE_CELL('二'), ''), ('三', ONE_CELL('三'), '')]
write_zip('active_sheet.xlsx', workbook_parts(TABBED, chart_sheet='图表', active_tab=2))
write_zip('active_chart.xlsx', workbook_parts(TABBED, chart_sheet='图表', active_tab=1))

# Text tables under other names than .csv and .txt, one that only looks like a workbook by its
# name, and a file with a NUL byte (binary, not text).
write_text('captions.csv', '手机,姓名\r\n13800138000,张三\r\n', 'utf-8')
write_text('n.dat', '手机,姓名\r\n13800138000,张三\r\n', 'utf-8')
write_text('x.xls.bak', '手机\n13800138000\n', 'gbk')
with open(os.path.join(HERE, 'nul.txt'), 'wb') as f:
    f.write(b'13800138000\n1390\x000139000\n')

# Excel 97-2003 through xlwt.
try:
    import xlwt
except ImportError:
    xlwt = None
if xlwt:
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('名单')
    date_style = xlwt.easyxf(num_format_str='yyyy-mm-dd')
    for col, title in enumerate(['手机', '姓名', '生日', '金额']):
        sheet.write(0, col, title)
    sheet.write(1, 0, 13800138000)
    sheet.write(1, 1, '张三')
    import datetime
    sheet.write(1, 2, datetime.date(1980, 1, 1), date_style)
    sheet.write(1, 3, 12.5)
    sheet.write(3, 0, 13900139000.0)
    sheet.write(3, 1, '李四')
    other = book.add_sheet('Sheet2')
    other.write(0, 0, 'x')
    book.add_sheet('空表')
    book.save(os.path.join(HERE, 'book.xls'))
    shutil.copy(os.path.join(HERE, 'book.xls'), os.path.join(HERE, 'book.xls.bak'))


def write_early_dates():
    """Day counts around the 29 February 1900 that spreadsheet programs count, in row order:
    column A as dates, column B as date and time (a quarter day on)."""
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('dates')
    date_style = xlwt.easyxf(num_format_str='yyyy-mm-dd')
    datetime_style = xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm:ss')
    for row, serial in enumerate([1, 2, 31, 32, 59, 60, 61, 62, 366, 367, 29221]):
        sheet.write(row, 0, serial, date_style)
        sheet.write(row, 1, serial + 0.25, datetime_style)
    book.save(os.path.join(HERE, 'early_dates.xls'))


if xlwt:
    write_early_dates()

# Seed corpus of the reader's fuzz target: the fixtures above, and hostile variants (a row
# numbered far beyond the sheet, a reference past the last column, shared-string indexes out of
# range, deep nesting, entity expansion, nonsense typed values, an unclosed quote).
import io

FUZZ = os.path.join(HERE, '..', 'fuzz', 'fuzz_xlsx_reader')
os.makedirs(FUZZ, exist_ok=True)
for name in ['phones.xlsx', 'truncated.xlsx', 'broken_sheet.xlsx', 'sheet_syntax.xlsx', 'undeclared_prefix.xlsx', 'date1904.xlsx', 'not_workbook.xlsx',
             'encrypted.xlsx', 'quoted.csv', 'gbk.csv', 'utf16le.csv']:
    shutil.copy(os.path.join(HERE, name), os.path.join(FUZZ, name.replace('.', '_') + '.bin'))


def tiny_workbook(sheet):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w') as z:
        z.writestr('_rels/.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="r" Type="x/officeDocument" Target="/xl/workbook.xml"/></Relationships>')
        z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="a" Type="x/worksheet" Target="../xl/s.xml"/>'
                   '<Relationship Id="b" Type="x/sharedStrings" Target="ss.xml"/></Relationships>')
        z.writestr('xl/workbook.xml', '<workbook xmlns:r="urn:r"><sheets><sheet name="S" r:id="a"/></sheets></workbook>')
        z.writestr('xl/ss.xml', '<sst><si><t>a</t></si></sst>')
        z.writestr('xl/s.xml', sheet)
    return b.getvalue()


HOSTILE = {
    'far_row': '<worksheet><sheetData><row r="1"><c r="A1"><v>1</v></c></row><row r="99999999999"><c r="A2"><v>2</v></c></row>'
               '<row r="1048576"><c r="ZZZZ9"><v>3</v></c></row></sheetData></worksheet>',
    'bad_shared_index': '<worksheet><sheetData><row><c t="s"><v>5</v></c><c t="s"><v>-1</v></c><c t="s"><v>x</v></c>'
                        '<c t="s"><v>0</v></c></row></sheetData></worksheet>',
    'nested': '<worksheet><sheetData><row><c t="inlineStr"><is>' + '<r>' * 500 + '<t>deep</t>' + '</r>' * 500
              + '</is></c></row></sheetData></worksheet>',
    'entities': '<!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
                '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]><worksheet><sheetData><row><c t="inlineStr"><is><t>&c;</t></is>'
                '</c></row></sheetData></worksheet>',
    'dates': '<worksheet><sheetData><row><c t="d"><v>nonsense</v></c><c t="b"><v>2</v></c><c s="99999"><v>1e308</v></c>'
             '<c><v>nan</v></c></row></sheetData></worksheet>',
}
for name, sheet in HOSTILE.items():
    with open(os.path.join(FUZZ, name + '.bin'), 'wb') as f:
        f.write(tiny_workbook(sheet))
with open(os.path.join(FUZZ, 'unclosed_quote.bin'), 'wb') as f:
    f.write(b'a,"b\n1,2\n3,"4\n')

# The number import of the earlier release reads the sheet a workbook opens at, from row 1:
# the second of two sheets is active, its column A starts on row 2, has a gap on row 3 and
# rows 5 and 6 are used by column B only.
INLINE = lambda ref, text: '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, text)
FIRST = ''.join('<row r="%d">%s</row>' % (r, INLINE('A%d' % r, '1370000000%d' % r)) for r in (1, 2))
SECOND = ''.join([
    '<row r="2">' + INLINE('A2', '13800000001') + INLINE('B2', '甲') + '</row>',
    '<row r="3">' + INLINE('B3', '乙') + '</row>',
    '<row r="4">' + c('A4', '13900000002') + '</row>',
    '<row r="6">' + INLINE('B6', '丙') + '</row>',
])
write_zip('second_active.xlsx', workbook_parts([('一', FIRST, ''), ('二', SECOND, '')], active_tab=1))
