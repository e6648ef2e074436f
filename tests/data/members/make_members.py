#!/usr/bin/python3
# Makes the member import fixtures: run with /usr/bin/python3 (python3-xlwt) from anywhere.
import os
import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))


def write_text(name, text, encoding):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(text.encode(encoding))


# A row with a trailing blank after its mobile, one without a mobile, a bad birthday, a row bad
# in both, and two good rows.
write_text('mixed_gbk.csv',
           '姓名,手机,生日,邮件\r\n'
           '张三,13800138000 ,1980-1-1,a@b.cn\r\n'
           '李四,,5.20,\r\n'
           '王五,13900139000,1980-02-30,w@b.cn\r\n'
           '赵六,abc,abc,\r\n'
           '钱七,13700137000,12/25,q@b.cn\r\n'
           '孙八,13600136000,,\r\n', 'gbk')
# Birthdays of every accepted form.
write_text('birthdays.csv',
           '手机,生日\r\n13800000001,5.20\r\n13800000002,12/25\r\n13800000003,1980.5.6\r\n'
           '13800000004,1980/12/01\r\n13800000005,2/29\r\n', 'utf-8')
# Cuts: 60 letters, 30 Chinese characters, 150 characters of mail.
write_text('widths.csv',
           '姓名,手机,邮件,公司名称\r\n'
           + 'a' * 60 + ',13800000001,' + 'm' * 150 + ',' + '公' * 60 + '\r\n'
           + '中' * 30 + ',13800000002,x@y.cn,短\r\n', 'utf-8')
# The same mobile twice in one file, and a third that matches a member already there.
write_text('duplicates.csv',
           '姓名,手机\r\n甲,13800000001\r\n乙,13800000002\r\n丙,13800000001\r\n丁,13900000009\r\n', 'utf-8')
write_text('clean.csv', '手机,姓名\r\n13800000001,张三\r\n13800000002,李四\r\n', 'utf-8')
# Repeated and empty headings: columns go by position; a short row.
write_text('repeated_headings.csv', '手机,手机,,生日\r\n13800000001,13800000002,x\r\n13800000003\r\n', 'utf-8')
write_text('headings_only.csv', '姓名,手机\r\n', 'utf-8')
write_text('zero_bytes.csv', '', 'utf-8')
with open(os.path.join(HERE, 'binary.txt'), 'wb') as f:
    f.write(b'\x00\x01\x02PK\x03\x04' * 10)
with open(os.path.join(HERE, 'damaged.xlsx'), 'wb') as f:
    f.write(b'PK\x03\x04 this is no workbook')

# An .xls whose first sheet holds headings and one row of blanks, and a good one.
book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('Sheet1')
sheet.write(0, 0, '姓名')
sheet.write(0, 1, '手机')
sheet.write(1, 0, ' ')
sheet.write(1, 1, '')
book.save(os.path.join(HERE, 'blank_row.xls'))

book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('会员')
for col, title in enumerate(['手机', '姓名']):
    sheet.write(0, col, title)
sheet.write(1, 0, 13800138000)
sheet.write(1, 1, '张三')
other = book.add_sheet('其他')
other.write(0, 0, '号码')
other.write(1, 0, '13900139000')
book.save(os.path.join(HERE, 'members.xls'))
