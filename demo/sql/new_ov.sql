/*
  Empty new main database ov.db (db/empty/ov.db) of the demo installation.

  Run by tools/make-install.sh against a freshly created database with
  SQL dialect 3 and default character set UTF8.

  Only what has to exist before the data copy: the tables that receive the
  rows, the vehicle type procedure, generators, exceptions and the role.
  Primary keys, indexes, foreign keys and triggers are added by the scripts
  of the scripts folder after the copy, so key columns are NOT NULL already.
*/

/* ------------------------------------------------- tables fed by the copy */

CREATE TABLE KUNDEN (
  KUNDEN_ID      INTEGER NOT NULL,
  FIRMA          VARCHAR(80),
  NAME           VARCHAR(60),
  VORNAME        VARCHAR(40),
  STRASSE        VARCHAR(60),
  POSTLEITZAHL   VARCHAR(10),
  ORT            VARCHAR(40),
  LAND           CHAR(2),
  TELEFON        VARCHAR(30),
  EMAIL          VARCHAR(80),
  GEBURTSDATUM   DATE,
  RABATT         NUMERIC(5,2),
  KREDITLIMIT    NUMERIC(15,2),
  ANGELEGT_AM    TIMESTAMP,
  BEMERKUNG      BLOB SUB_TYPE TEXT
);

/* The vehicle types of a stock item live in LAGER_TYP now. */
CREATE TABLE LAGER (
  LAGER_NR       INTEGER NOT NULL,
  BEZEICHNUNG    VARCHAR(80),
  TEILENUMMER    VARCHAR(30),
  SCHWACKECODE   VARCHAR(20),
  ANZAHL         INTEGER,
  VK_PREIS       NUMERIC(15,2),
  EK_PREIS       NUMERIC(9,2),
  LAGERORT       VARCHAR(20),
  TEILEZUSTAND   CHAR(1),
  GEWICHT        DOUBLE PRECISION,
  EINGANG        TIMESTAMP,
  FZG_ID         INTEGER,
  BEMERKUNG      BLOB SUB_TYPE TEXT
);

CREATE TABLE VORGANG (
  VRG_ID         INTEGER NOT NULL,
  VRG_ART        CHAR(1),
  VRG_NR         VARCHAR(20),
  VRG_DATUM      TIMESTAMP,
  KUNDEN_ID      INTEGER,
  SUMME_NETTO    NUMERIC(15,2),
  MWST_SATZ      NUMERIC(4,2),
  BEZAHLT        SMALLINT,
  NOTIZ          BLOB SUB_TYPE TEXT
);

CREATE TABLE VORGANG_POS (
  POS_ID         INTEGER NOT NULL,
  VRG_ID         INTEGER NOT NULL,
  POS_NR         SMALLINT,
  LAGER_NR       INTEGER,
  MENGE          INTEGER,
  EINZELPREIS    NUMERIC(15,2),
  POS_TEXT       VARCHAR(100)
);

CREATE TABLE KFZ_HERSTELLER (
  FABCODE        VARCHAR(10) NOT NULL,
  FABBEZ         VARCHAR(40)
);

CREATE TABLE KFZ_MODELLGRP (
  MODELLGRPCODE  VARCHAR(12) NOT NULL,
  FABCODE        VARCHAR(10),
  MODELLGRPBEZ   VARCHAR(40)
);

/* AKTION_FAB is filled from KFZ_HERSTELLER after the copy. */
CREATE TABLE KFZ_STAMM (
  FZG_ID         INTEGER NOT NULL,
  FIN            VARCHAR(17),
  KENNZEICHEN    VARCHAR(12),
  SCHWACKECODE   VARCHAR(20),
  AKTION_FABCODE VARCHAR(10),
  AKTION_FAB     VARCHAR(40),
  MODELLGRPCODE  VARCHAR(12),
  ERSTZULASSUNG  DATE,
  KM_STAND       INTEGER,
  FARBE          VARCHAR(30),
  EINGANG        TIMESTAMP,
  VERWERTET      SMALLINT
);

/* MODELLGRPBEZ is filled from KFZ_MODELLGRP after the copy. */
CREATE TABLE LAGER_VORGABE (
  VORGABE_ID     INTEGER NOT NULL,
  MODELLGRPCODE  VARCHAR(12),
  MODELLGRPBEZ   VARCHAR(40),
  BEZEICHNUNG    VARCHAR(80),
  VK_PREIS       NUMERIC(15,2),
  LAGERORT       VARCHAR(20)
);

CREATE TABLE DOKUMENTE (
  DOK_ID         INTEGER NOT NULL,
  KUNDEN_ID      INTEGER,
  VRG_ID         INTEGER,
  DATEINAME      VARCHAR(120),
  DOKTYP         VARCHAR(10),
  DATEI_INHALT   BLOB SUB_TYPE BINARY,
  ERSTELLT_AM    TIMESTAMP
);

CREATE TABLE SYS_USER (
  USER_ID          INTEGER NOT NULL,
  LOGINNAME        VARCHAR(31) NOT NULL,
  VORNAME          VARCHAR(40),
  NACHNAME         VARCHAR(40),
  KUERZEL          VARCHAR(5),
  AKTIV            SMALLINT,
  BERECHTIGUNG     INTEGER,
  LETZTE_ANMELDUNG TIMESTAMP
);

CREATE TABLE SYS_REPORTS (
  REPORT_ID      INTEGER NOT NULL,
  REPORT_NAME    VARCHAR(60),
  REP_GRUPPE     VARCHAR(40),
  REP_DATA       BLOB SUB_TYPE TEXT,
  STANDARD       SMALLINT,
  GEAENDERT_AM   TIMESTAMP
);

CREATE TABLE EBAY_ANZEIGEN_TITEL (
  ID             INTEGER NOT NULL,
  EBAY_USER_ID   INTEGER NOT NULL,
  BEZEICHNUNG    VARCHAR(60),
  FELDER         VARCHAR(500),
  TRENNZEICHEN   VARCHAR(5),
  MAX_LAENGE     SMALLINT
);

/* ------------------------------------ vehicle types of the new model
   Standard types are known by their negated catalogue code; user-defined
   types get positive ids from GEN_TYP_ID. */

CREATE TABLE KFZ_TYP (
  TYP_ID         INTEGER NOT NULL,
  TYPCODE        VARCHAR(20) NOT NULL,
  FZART          VARCHAR(20),
  FABBEZ         VARCHAR(40),
  MODELLGRPBEZ   VARCHAR(40),
  MODELLBEZ      VARCHAR(60),
  WERKSCODE      VARCHAR(20),
  TYPBEZ         VARCHAR(60),
  MOTART         VARCHAR(20),
  KATART         VARCHAR(20),
  PS             SMALLINT,
  KW             SMALLINT,
  HUBRAUM        INTEGER,
  AUFBAU         VARCHAR(30),
  TUEREN         SMALLINT,
  BJVON          INTEGER,
  BJBIS          INTEGER,
  BENUTZERDEFINIERT SMALLINT DEFAULT 1 NOT NULL
);

CREATE TABLE KFZ_TYP_KBA (
  TYP_ID         INTEGER NOT NULL,
  KBANR          VARCHAR(10) NOT NULL
);

CREATE TABLE LAGER_TYP (
  LAGER_NR       INTEGER NOT NULL,
  TYP_ID         INTEGER NOT NULL
);

/* ------------------------------------------------------------ generators
   The copy carries the old values over; GEN_TYP_ID is new. */

CREATE SEQUENCE GEN_KUNDEN_ID;
CREATE SEQUENCE GEN_LAGER_NR;
CREATE SEQUENCE GEN_REL_ID;
CREATE SEQUENCE GEN_VORGANG_ID;
CREATE SEQUENCE GEN_VORGANG_POS_ID;
CREATE SEQUENCE GEN_FZG_ID;
CREATE SEQUENCE GEN_VORGABE_ID;
CREATE SEQUENCE GEN_DOK_ID;
CREATE SEQUENCE GEN_USER_ID;
CREATE SEQUENCE GEN_REPORT_ID;
CREATE SEQUENCE GEN_EBAY_TITEL_ID;
CREATE SEQUENCE GEN_TYP_ID;

/* ------------------------------------------------------------ exceptions */

CREATE EXCEPTION E_BESTAND_NEGATIV 'Der Lagerbestand darf nicht negativ werden.';
CREATE EXCEPTION E_BENUTZER_GESPERRT 'Der Benutzer ist gesperrt.';
CREATE EXCEPTION E_TYP_UNBEKANNT 'Der Fahrzeugtyp ist nicht vorhanden.';

/* ------------------------------------------------------------- procedure */

SET TERM ^ ;

/* BJVON/BJBIS are INTEGER: the caller passes years as unsigned 16-bit
   values, which would not always fit a SMALLINT. */
CREATE PROCEDURE INSERT_KFZ_TYP (
  TYP_ID         INTEGER,
  TYPCODE        VARCHAR(20),
  FZART          VARCHAR(20),
  FABBEZ         VARCHAR(40),
  MODELLGRPBEZ   VARCHAR(40),
  MODELLBEZ      VARCHAR(60),
  WERKSCODE      VARCHAR(20),
  TYPBEZ         VARCHAR(60),
  MOTART         VARCHAR(20),
  KATART         VARCHAR(20),
  PS             SMALLINT,
  KW             SMALLINT,
  HUBRAUM        INTEGER,
  AUFBAU         VARCHAR(30),
  TUEREN         SMALLINT,
  BJVON          INTEGER,
  BJBIS          INTEGER)
AS
BEGIN
  INSERT INTO KFZ_TYP (TYP_ID, TYPCODE, FZART, FABBEZ, MODELLGRPBEZ, MODELLBEZ,
                       WERKSCODE, TYPBEZ, MOTART, KATART, PS, KW, HUBRAUM,
                       AUFBAU, TUEREN, BJVON, BJBIS, BENUTZERDEFINIERT)
  VALUES (:TYP_ID, :TYPCODE, :FZART, :FABBEZ, :MODELLGRPBEZ, :MODELLBEZ,
          :WERKSCODE, :TYPBEZ, :MOTART, :KATART, :PS, :KW, :HUBRAUM,
          :AUFBAU, :TUEREN, :BJVON, :BJBIS, 1);
END ^

SET TERM ; ^

/* ------------------------------------------------------------------ role */

CREATE ROLE ORVANTO;
GRANT EXECUTE ON PROCEDURE INSERT_KFZ_TYP TO ROLE ORVANTO;

COMMIT;
