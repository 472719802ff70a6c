#!/usr/bin/perl
# Writes names.xls: workbook and sheet-level defined names, and formulas
# whose cached results are a text (FORMULA + STRING records) and a number.
use strict;
use warnings;
use Spreadsheet::WriteExcel;

my $wb = Spreadsheet::WriteExcel->new($ARGV[0]) or die "cannot create $ARGV[0]";
my $data = $wb->add_worksheet('Data');
my $other = $wb->add_worksheet('Other');

$data->write(0, 0, 'head');
$data->write(9, 3, 42);
$data->write_formula(2, 0, '="ab"&"cd"', undef, 'abcd');
$data->write_formula(3, 0, '=1+2', undef, 3);
$other->write(2, 1, 'cell');

$data->write(4, 1, 'below');
$data->write_formula(5, 2, '=B5&"!"', undef, 'below!');
$data->write_formula(6, 2, '=SUM(D2:D10)', undef, 42);
$data->merge_range(7, 0, 8, 1, 'merged', $wb->add_format());
$data->set_h_pagebreaks(6);
$data->write_comment(0, 0, 'a note: drawing records the reader does not know');
$wb->set_properties(title => 'template', author => 'tests');
$wb->define_name('SRC', '=Data!$A$2:$D$10');
$wb->define_name('CELL1', '=Other!$B$3');
$wb->define_name('Other!LOCAL', '=Other!$A$1:$A$5');
$wb->close() or die "cannot write $ARGV[0]";
