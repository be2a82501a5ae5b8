/*
  Keys and indexes of the new image database. ovImgCopy runs this script
  after the images are copied (the table is loaded without them, which is
  faster) and then appends the lines that carry GEN_IMAGE_ID over and grant
  its use to the role ORVANTO.
*/

ALTER TABLE IMAGES ADD CONSTRAINT PK_IMAGES PRIMARY KEY (IMAGE_ID);

CREATE INDEX IX_IMAGES_PARENT ON IMAGES (IMAGE_ART, PARENT_ID);

GRANT SELECT, INSERT, UPDATE, DELETE ON IMAGES TO ROLE ORVANTO;
