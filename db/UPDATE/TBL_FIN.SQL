/* Kinds of financing: the id equals the code, the stored-data conversions rely on it. */
INSERT INTO FIN (ID, CATELCODE, CATELNAME, CATELNAMESHORT) VALUES (1, '1', 'Деятельность за счет средств бюджета', 'Бюджетная деятельность');
INSERT INTO FIN (ID, CATELCODE, CATELNAME, CATELNAMESHORT) VALUES (2, '2', 'Приносящая доход деятельность (собственные доходы учреждения)', 'Приносящая доход деятельность');
INSERT INTO FIN (ID, CATELCODE, CATELNAME, CATELNAMESHORT) VALUES (3, '3', 'Средства во временном распоряжении', 'Средства во врем. распоряжении');
INSERT INTO FIN (ID, CATELCODE, CATELNAME, CATELNAMESHORT) VALUES (4, '4', 'Субсидии на выполнение государственного (муниципального) задания', 'Субсидии на гос. задание');
INSERT INTO FIN (ID, CATELCODE, CATELNAME, CATELNAMESHORT) VALUES (5, '5', 'Субсидии на иные цели', 'Субсидии на иные цели');
INSERT INTO FIN (ID, CATELCODE, CATELNAME, CATELNAMESHORT) VALUES (6, '6', 'Субсидии на цели осуществления капитальных вложений', 'Субсидии на кап. вложения');
INSERT INTO FIN (ID, CATELCODE, CATELNAME, CATELNAMESHORT) VALUES (7, '7', 'Средства по обязательному медицинскому страхованию', 'Средства ОМС');
