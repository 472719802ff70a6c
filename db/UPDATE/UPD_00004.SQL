/* A header saved by a consolidation is marked (FORMHEADERS.ISTOTAL = 1), so that a consolidation above takes it for
   the whole tree below its body and an entered report is never mistaken for one; headers written before count as
   entered. The index finds the marked headers of a report and period. Added only where missing, so that a full
   upgrade can run it again. */
SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'FORMHEADERS' AND RDB$FIELD_NAME = 'ISTOTAL')) THEN
    EXECUTE STATEMENT 'ALTER TABLE FORMHEADERS ADD ISTOTAL SMALLINT';
END^
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_FORMHEADERS_TOTAL')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_FORMHEADERS_TOTAL ON FORMHEADERS (ID_REPORT, PERIOD, ISTOTAL)';
END^
SET TERM ; ^
