/* Adjustments of the copied data; they use the temporary objects of
   ov_create_obj.sql. */

EXECUTE PROCEDURE TMP_LAENDER_KORRIGIEREN;
EXECUTE PROCEDURE TMP_VORGANG_SUMMEN;

/* Texts that the old program stored as empty strings are missing values. */
UPDATE LAGER SET LAGERORT = NULL WHERE TRIM(LAGERORT) = '';
UPDATE LAGER SET TEILENUMMER = NULL WHERE TRIM(TEILENUMMER) = '';
UPDATE KFZ_STAMM SET KENNZEICHEN = NULL WHERE TRIM(KENNZEICHEN) = '';
