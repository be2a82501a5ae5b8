/* Fills the demo installation's old main database up to about @ROWS@ copied rows, in the
   shapes of a real one: stock items and customers with a text memo in two of three rows,
   umlauts, sales with positions, vehicles, price defaults, documents with binary content,
   user-defined vehicle types (one per hundred rows) and the stock items' type relations.
   Generated keys start at 1000000, above the demo's own. Run by run.sh through isql. */

SET TERM ^ ;

EXECUTE BLOCK AS
  DECLARE n INTEGER = @ROWS@;
  DECLARE i INTEGER;
  DECLARE k INTEGER;
  DECLARE stock INTEGER;
  DECLARE customers INTEGER;
  DECLARE sales INTEGER;
  DECLARE vehicles INTEGER;
  DECLARE types INTEGER;
  DECLARE code VARCHAR(20);
  DECLARE memo VARCHAR(600);
BEGIN
  stock = n * 36 / 100;
  customers = n * 6 / 100;
  sales = n * 12 / 100;
  vehicles = n * 4 / 100;
  types = IIF(n >= 100, n / 100, 1);
  memo = 'Geprüft, Maße und Gewicht übernommen; Kunde wünscht Rückruf wegen Lieferung. '
      || 'Größere Kratzer an der Außenseite, Funktion einwandfrei, Anschlüsse vollständig. ';

  i = 0;
  WHILE (i < 30) DO BEGIN
    INSERT INTO KFZ_HERSTELLER VALUES ('H' || :i, 'Hersteller Müller ' || :i);
    i = i + 1;
  END
  i = 0;
  WHILE (i < 300) DO BEGIN
    INSERT INTO KFZ_MODELLGRP VALUES ('MG' || :i, 'H' || MOD(:i, 30), 'Modellgruppe Größe ' || :i);
    i = i + 1;
  END

  i = 0;
  WHILE (i < types) DO BEGIN
    INSERT INTO KFZ_USERDEF VALUES ('99' || CAST(1000000 + :i AS INTEGER), 'PKW', 'Hersteller Müller', 'Modellgruppe',
      'Modell Übergröße ' || :i, 'W' || :i, IIF(MOD(:i, 3) = 0, NULL, LPAD(MOD(:i, 9999999), 7, '0')),
      'Typ ' || :i, 'Otto', 'G-Kat', 75 + MOD(:i, 200), 55 + MOD(:i, 150), 1200 + MOD(:i, 2000),
      'Kombi', 5, IIF(MOD(:i, 2) = 0, '1998>2005', '2001'), 1997, 2006);
    i = i + 1;
  END

  i = 0;
  WHILE (i < vehicles) DO BEGIN
    INSERT INTO KFZ_STAMM VALUES (1000000 + :i, 'WVWZZZ1JZ' || CAST(10000000 + :i AS INTEGER), 'B-ÖÄ ' || MOD(:i, 9999),
      (100000 + MOD(:i, 50000)), 'H' || MOD(:i, 30), 'MG' || MOD(:i, 300), CAST('2001-01-01' AS TIMESTAMP) + MOD(:i, 5000),
      10000 + :i, 'Grün-Weiß', CAST('2020-01-01' AS TIMESTAMP) + MOD(:i, 1500), MOD(:i, 2));
    i = i + 1;
  END

  i = 0;
  WHILE (i < customers) DO BEGIN
    INSERT INTO KUNDEN VALUES (1000000 + :i, IIF(MOD(:i, 4) = 0, 'Autoverwertung Schäfer & Söhne ' || :i, NULL),
      'Müller-Lüdenscheidt ' || :i, 'Jürgen', 'Hauptstraße ' || MOD(:i, 300), LPAD(MOD(:i, 99999), 5, '0'),
      'Göttingen', 'DE', '0551 ' || :i, 'kunde' || :i || '@beispiel.de',
      CAST('1960-01-01' AS TIMESTAMP) + MOD(:i, 15000), MOD(:i, 20), 1000 + MOD(:i, 9000),
      CAST('2010-01-01' AS TIMESTAMP) + MOD(:i, 4000), IIF(MOD(:i, 3) = 2, NULL, SUBSTRING(:memo FROM 1 FOR 60 + MOD(:i, 100))));
    i = i + 1;
  END

  i = 0;
  WHILE (i < stock) DO BEGIN
    IF (MOD(:i, 10) = 7) THEN
      code = '99' || CAST(1000000 + MOD(:i, :types) AS INTEGER);
    ELSE
      code = CAST(100000 + MOD(:i, 50000) AS INTEGER);
    INSERT INTO LAGER VALUES (1000000 + :i, 'Außenspiegel links, elektrisch ' || MOD(:i, 500),
      'T-' || CAST(5000000 + :i AS INTEGER), :code, 1000000 + :i, MOD(:i, 4), 19.90 + MOD(:i, 500), 9.5 + MOD(:i, 100),
      'Regal ' || MOD(:i, 80) || '/Fach ' || MOD(:i, 12), 'G', 1.25 * MOD(:i, 40),
      CAST('2015-01-01' AS TIMESTAMP) + MOD(:i, 3000), IIF(MOD(:i, 5) = 0, NULL, 1000000 + MOD(:i, :vehicles)),
      IIF(MOD(:i, 3) = 2, NULL, SUBSTRING(:memo FROM 1 FOR 40 + MOD(:i, 120))));
    INSERT INTO LAGER_REL VALUES (1000000 + :i, 'Verwendung ' || :i, CAST('2015-01-01' AS TIMESTAMP));
    INSERT INTO TYP_REL VALUES (1000000 + :i, :code, IIF(MOD(:i, 10) = 3, 0, -1));
    i = i + 1;
  END

  i = 0;
  WHILE (i < sales) DO BEGIN
    INSERT INTO VORGANG VALUES (1000000 + :i, IIF(MOD(:i, 3) = 0, 'A', 'R'), 'R-' || CAST(2020000 + :i AS INTEGER),
      CAST('2019-01-01' AS TIMESTAMP) + MOD(:i, 2000), 1000000 + MOD(:i, :customers), 100 + MOD(:i, 5000), 19, MOD(:i, 2),
      IIF(MOD(:i, 3) = 2, NULL, SUBSTRING(:memo FROM 1 FOR 30 + MOD(:i, 150))));
    k = 0;
    WHILE (k < 3) DO BEGIN
      INSERT INTO VORGANG_POS VALUES (1000000 + :i * 3 + :k, 1000000 + :i, :k + 1, 1000000 + MOD(:i * 3 + :k, :stock),
        1 + MOD(:k, 2), 12.5 + MOD(:i, 300), 'Position für Lichtmaschine, gebraucht, geprüft ' || :k);
      k = k + 1;
    END
    i = i + 1;
  END

  i = 0;
  WHILE (i < n / 100) DO BEGIN
    INSERT INTO LAGER_VORGABE VALUES (1000000 + :i, 'MG' || MOD(:i, 300), 'Vorgabe Türgriff ' || :i, 49.0 + MOD(:i, 100),
      'Halle ' || MOD(:i, 5));
    i = i + 1;
  END

  /* Documents: a few kilobytes of binary content each (a scanned invoice, a PDF). */
  i = 0;
  WHILE (i < n / 200) DO BEGIN
    INSERT INTO DOKUMENTE VALUES (1000000 + :i, 1000000 + MOD(:i, :customers), 1000000 + MOD(:i, :sales),
      'Rechnung_' || :i || '.pdf', 'PDF',
      CAST(RPAD(GEN_UUID(), 2000 + MOD(:i, 6000), GEN_UUID()) AS BLOB SUB_TYPE 0),
      CAST('2021-01-01' AS TIMESTAMP) + MOD(:i, 1000));
    i = i + 1;
  END
END^

SET TERM ; ^
COMMIT;
