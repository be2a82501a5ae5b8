/* Temporary objects for the data adjustments of ov_update.sql; removed again
   by ov_drop_obj.sql. Statements end at "^": the bodies contain ";". */

/* The net sum of every sales transaction, recounted from its positions;
   a transaction without positions keeps its sum. */
CREATE PROCEDURE TMP_VORGANG_SUMMEN
RETURNS (GEAENDERT INTEGER)
AS
  DECLARE VARIABLE VRG_ID INTEGER;
  DECLARE VARIABLE SUMME NUMERIC(15,2);
BEGIN
  GEAENDERT = 0;
  FOR SELECT P.VRG_ID, SUM(COALESCE(P.MENGE, 0) * COALESCE(P.EINZELPREIS, 0))
        FROM VORGANG_POS P
       GROUP BY P.VRG_ID
        INTO :VRG_ID, :SUMME
  DO
  BEGIN
    IF (EXISTS (SELECT 1 FROM VORGANG V
                 WHERE V.VRG_ID = :VRG_ID
                   AND V.SUMME_NETTO IS DISTINCT FROM :SUMME)) THEN
    BEGIN
      UPDATE VORGANG SET SUMME_NETTO = :SUMME WHERE VRG_ID = :VRG_ID;
      GEAENDERT = GEAENDERT + 1;
    END
  END
END^

/* Country codes in capitals, blanks around them removed. */
CREATE PROCEDURE TMP_LAENDER_KORRIGIEREN
AS
BEGIN
  UPDATE KUNDEN SET LAND = UPPER(TRIM(LAND))
   WHERE LAND IS NOT NULL AND LAND <> UPPER(TRIM(LAND));
  UPDATE KUNDEN SET LAND = NULL WHERE TRIM(LAND) = '';
END^
