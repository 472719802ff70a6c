#!/usr/bin/perl
# Writes setup.xls, a workbook whose sheets carry their page setup:
#   "wide"    A3 landscape, fit to one page wide, margins, centred, rows 2-3
#             (and column A) repeated on every page, a page break before
#             sheet row 41; a table of 14 columns and 80 lines with the
#             signatures below it;
#   "scaled"  A4 portrait at 75 %, nothing else.
use strict;
use warnings;
use utf8;
use Spreadsheet::WriteExcel;

my $wb = Spreadsheet::WriteExcel->new($ARGV[0]) or die "cannot create $ARGV[0]";
my $thin = $wb->add_format(border => 1);
my $head = $wb->add_format(border => 1, bold => 1, text_wrap => 1, align => 'center');
my $merged = $wb->add_format(border => 1, bold => 1, text_wrap => 1, align => 'center', valign => 'vcenter');
my $title = $wb->add_format(bold => 1, size => 14, align => 'center');

my $ws = $wb->add_worksheet('wide');
$ws->set_landscape();
$ws->set_paper(8);
$ws->fit_to_pages(1, 0);
$ws->set_margin_left(0.5);
$ws->set_margin_right(0.4);
$ws->set_margin_top(0.8);
$ws->set_margin_bottom(0.6);
$ws->center_horizontally();
$ws->repeat_rows(1, 2);
$ws->repeat_columns(0);
$ws->set_h_pagebreaks(40);
$ws->set_column(0, 0, 40);
$ws->set_column(1, 1, 8);
$ws->set_column(2, 13, 20);
$ws->merge_range(0, 0, 0, 13, 'Сведения об исполнении', $title);
$ws->merge_range(1, 0, 2, 0, 'Наименование показателя', $merged);
$ws->merge_range(1, 1, 2, 1, 'Код строки', $merged);
$ws->merge_range(1, 2, 1, 13, 'Суммы', $merged);
$ws->write(2, $_, 'Графа ' . ($_ + 1), $head) for 2 .. 13;
for my $i (1 .. 80) {
    my $r = 2 + $i;
    $ws->write_string($r, 0, "Строка $i", $thin);
    $ws->write_string($r, 1, sprintf('%03d', $i), $thin);
    $ws->write_string($r, $_, sprintf('%d,%02d', $i * 10 + $_, $_), $thin) for 2 .. 13;
}
$ws->write(84, 0, 'Руководитель');
$ws->write(84, 2, 'Иванов И.И.');
$ws->write(85, 0, 'Главный бухгалтер');
$ws->write(85, 2, 'Петрова А.А.');

my $scaled = $wb->add_worksheet('scaled');
$scaled->set_portrait();
$scaled->set_paper(9);
$scaled->set_print_scale(75);
$scaled->write(0, 0, 'Итого');
$wb->close() or die "cannot write $ARGV[0]";
