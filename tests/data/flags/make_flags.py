#!/usr/bin/python3
# Writes the sheets of tst_mms_flags: a workbook with the columns 手机, 姓名, 金额 on its first
# sheet and another sheet behind it, a text table without headings, and broken files. Run with
# /usr/bin/python3 from this folder.
import os
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


book = xlwt.Workbook(encoding='utf-8')
people = book.add_sheet('客户')
for r, row in enumerate([['手机', '姓名', '金额'],
                         ['13800138000', '张三', '100'],
                         ['13800138001', '李四', '{金额}'],
                         ['13800138002', '', '300']]):
    for c, value in enumerate(row):
        if value:
            people.write(r, c, value)
other = book.add_sheet('其他')
other.write(0, 0, '号码')
other.write(0, 1, '城市')
other.write(1, 0, '13900139000')
other.write(1, 1, '上海')
book.save(path('people.xls'))

headings_only = xlwt.Workbook(encoding='utf-8')
sheet = headings_only.add_sheet('空')
for c, value in enumerate(['手机', '姓名']):
    sheet.write(0, c, value)
headings_only.save(path('headings_only.xls'))

with open(path('people.txt'), 'wb') as f:
    f.write('13800138000,张三,100\r\n13800138001,李四,200\r\n'.encode('utf-8'))
with open(path('empty.txt'), 'wb') as f:
    pass
with open(path('garbage.xls'), 'wb') as f:
    f.write(b'\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1' + b'\x00\xff' * 300)
with open(path('nul.txt'), 'wb') as f:
    f.write(b'13800138000,\x00\x00,1\r\n')
