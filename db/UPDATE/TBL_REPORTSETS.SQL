INSERT INTO REPORTSETS (ID, CATELCODE, CATELNAME) VALUES (1, '$', 'Ѕюджетна€ отчетность (мес€чна€)');
