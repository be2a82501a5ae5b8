/*
  Orvanto Datenbank-Update 292 -> 293

  - Beschreibungen fuer Tabellen und Spalten
  - Laenderkennzeichen der Kunden einheitlich in Grossbuchstaben
  - Strukturversion 293 (Eintrag 10100) in der Konfiguration der Datenbank
*/

SET SQL DIALECT 1;
SET NAMES ISO8859_1;

COMMENT ON TABLE KFZ_USERDEF IS 'Vom Anwender angelegte Fahrzeugtypen (Schwackecode 99...)';
COMMENT ON TABLE LAGER_VORGABE IS 'Preis- und Lagerortvorgaben je Modellgruppe';
COMMENT ON COLUMN LAGER.ZUSTAND IS 'Teilezustand';
COMMENT ON COLUMN TYP_REL.AUTO_REL IS '-1: aus dem Typenkatalog, 0: von Hand zugeordnet';

UPDATE KUNDEN SET LAND = UPPER(LAND) WHERE LAND <> UPPER(LAND);

/* Die Version steht in SYS_CONFIG, in aelteren Datenbanken nur in SYS_CFG. */
SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SYS_CONFIG')) THEN
    EXECUTE STATEMENT 'EXECUTE PROCEDURE WRITE_CONFIG(10100, ''293'')';
  ELSE
    UPDATE SYS_CFG SET INT_VALUE = 293 WHERE CFG_ID = 10100;
END^
SET TERM ; ^
