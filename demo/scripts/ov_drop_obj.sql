/* Removes the temporary objects of ov_create_obj.sql. */

DROP PROCEDURE TMP_VORGANG_SUMMEN;
DROP PROCEDURE TMP_LAENDER_KORRIGIEREN;
