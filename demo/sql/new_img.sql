/*
  Empty new image database ov_img.db (db/empty/ov_img.db) of the demo
  installation; dialect 3, default character set UTF8.

  The key of IMAGES comes from the image key script after the copy.
*/

CREATE TABLE IMAGES (
  IMAGE_ID       INTEGER NOT NULL,
  IMAGE_ART      SMALLINT,
  PARENT_ID      INTEGER,
  IMAGE          BLOB SUB_TYPE BINARY,
  IMAGE_FILENAME VARCHAR(255),
  LFDNR          SMALLINT
);

/* Set to the old value by the image copy. */
CREATE SEQUENCE GEN_IMAGE_ID;

CREATE ROLE ORVANTO;

COMMIT;
