-- The local study database on PostgreSQL: the tables the client reads and writes, their keys
-- and indexes, the triggers that keep a study's image and frame counts, and the judgement
-- procedure Velto_Regist. Names are unquoted, so they fold to lower case as the client's
-- statements do. Apply once with: psql -v ON_ERROR_STOP=1 -d DATABASE -f localdb.sql
-- The client never applies it: the database's owner does, once (docs/configuration.md).

CREATE TABLE IF NOT EXISTS LocalStudy (
    Study_Instance_UID varchar(64) NOT NULL PRIMARY KEY,
    Patient_ID varchar(128),
    Patient_Name varchar(64),
    Patient_Alphabet varchar(64),
    Patient_Kana varchar(64),
    Patient_Sex varchar(16),
    Patient_Birth_Date varchar(8),
    Patient_Age varchar(4),
    Patient_Size varchar(16),
    Patient_Weight varchar(16),
    Patient_Comment varchar(8000),
    Study_ID varchar(32),
    Study_Date varchar(8),
    Study_Time varchar(16),
    Study_Description varchar(64),
    Requesting_Service varchar(64),
    Requesting_Physician varchar(64),
    Referring_Physician varchar(64),
    Reading_Physician varchar(512),
    Institution_Name varchar(64),
    Department varchar(64),
    Device_Name varchar(64),
    Accession_Number varchar(128),
    Other_Name varchar(64),
    Modality varchar(16),
    Body_Part_Examined varchar(16),
    Manufacture varchar(64),
    Software_Version varchar(64),
    Station_Name varchar(16),
    AE_Title varchar(16),
    Reserve1 varchar(512),
    Reserve2 varchar(512),
    Reserve3 varchar(512),
    Reserve4 varchar(512),
    Reserve5 varchar(512),
    Create_Date varchar(8),
    Entry_Date timestamp(0) NOT NULL DEFAULT LOCALTIMESTAMP(0),
    Update_Date varchar(32),
    Image_Count integer NOT NULL DEFAULT 0,
    Frame_Count integer NOT NULL DEFAULT 0,
    Readed_Status integer,
    Readed_Description varchar(1024),
    Readed_UserName varchar(64),
    Order_Comment varchar(1024),
    Order_Image_Count integer,
    Order_Frame_Count integer,
    Checkup_locked varchar(64),
    Checkup_owner varchar(64),
    Checkup_pacsState varchar(64)
);

CREATE INDEX IF NOT EXISTS LocalStudy_Study_Date ON LocalStudy (Study_Date);
CREATE INDEX IF NOT EXISTS LocalStudy_Patient_ID ON LocalStudy (Patient_ID);

CREATE TABLE IF NOT EXISTS LocalImage (
    Study_Instance_UID varchar(64) NOT NULL,
    Series_Instance_UID varchar(64),
    SOP_Instance_UID varchar(64) NOT NULL PRIMARY KEY,
    SOP_Class_UID varchar(64),
    Modality varchar(16),
    Body_Part_Examined varchar(16),
    Study_Description varchar(64),
    Series_Description varchar(64),
    Protocol_Name varchar(128),
    Series_Number varchar(12),
    Image_Number varchar(12),
    Acquisition_Number varchar(12),
    Scan_Options varchar(16),
    Slice_Thickness varchar(16),
    Patient_Orientation varchar(32),
    Image_Position varchar(50),
    Image_Orientation varchar(101),
    Repetition_Time varchar(16),
    Echo_Time varchar(16),
    Scaning_Sequence varchar(84),
    Flip_Angle varchar(16),
    Slice_Location varchar(16),
    Image_Time varchar(16),
    View_Position varchar(16),
    View_Modifier varchar(64),
    Laterality varchar(16),
    Nipple_Position integer,
    Offset_Pos_Row double precision,
    Offset_Pos_Col double precision,
    Acquisition_Time varchar(16),
    Image_Comments varchar(1024),
    Pixel_Spacing_Row varchar(32),
    Pixel_Spacing_Col varchar(32),
    Window_Level varchar(32),
    Window_Width varchar(32),
    Number_Of_Frame integer,
    Document_Date varchar(10),
    Document_Time varchar(16),
    Complete_Flag varchar(16),
    Complete_Description varchar(64),
    Concept_Code varchar(16),
    Concept_Name varchar(64),
    Entry_Date timestamp(0) NOT NULL DEFAULT LOCALTIMESTAMP(0)
);

CREATE INDEX IF NOT EXISTS LocalImage_Study_Series ON LocalImage (Study_Instance_UID, Series_Instance_UID);

CREATE TABLE IF NOT EXISTS LocalAttach (
    Study_Instance_UID varchar(64) NOT NULL,
    Attach_Name varchar(256),
    Uploaded integer NOT NULL DEFAULT 0,
    Entry_Date timestamp(0) NOT NULL DEFAULT LOCALTIMESTAMP(0)
);

CREATE INDEX IF NOT EXISTS LocalAttach_Study_Uploaded ON LocalAttach (Study_Instance_UID, Uploaded);

CREATE TABLE IF NOT EXISTS VeltoJudge (
    Target_UID varchar(64) NOT NULL PRIMARY KEY,
    Visit integer,
    Cycle varchar(64),
    Marker varchar(64),
    Recist_Judge varchar(64),
    Who_Judge varchar(64),
    Comment varchar(4000),
    Judge_Date varchar(32)
);
-- A study's Image_Count counts its image rows, Frame_Count their frames (at least one a row).
CREATE OR REPLACE FUNCTION LocalImage_count() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        UPDATE LocalStudy SET Image_Count = Image_Count - 1,
            Frame_Count = Frame_Count - greatest(1, coalesce(OLD.Number_Of_Frame, 1))
        WHERE Study_Instance_UID = OLD.Study_Instance_UID;
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        UPDATE LocalStudy SET Image_Count = Image_Count + 1,
            Frame_Count = Frame_Count + greatest(1, coalesce(NEW.Number_Of_Frame, 1))
        WHERE Study_Instance_UID = NEW.Study_Instance_UID;
    END IF;
    RETURN NULL;
END;
$$;
CREATE OR REPLACE TRIGGER LocalImage_count_insert AFTER INSERT OR DELETE ON LocalImage
    FOR EACH ROW EXECUTE FUNCTION LocalImage_count();
CREATE OR REPLACE TRIGGER LocalImage_count_update AFTER UPDATE OF Study_Instance_UID, Number_Of_Frame ON LocalImage
    FOR EACH ROW EXECUTE FUNCTION LocalImage_count();

-- A study row written after its images starts from the rows already there.
CREATE OR REPLACE FUNCTION LocalStudy_count() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    SELECT count(*), coalesce(sum(greatest(1, coalesce(Number_Of_Frame, 1))), 0)
        INTO NEW.Image_Count, NEW.Frame_Count
        FROM LocalImage WHERE Study_Instance_UID = NEW.Study_Instance_UID;
    RETURN NEW;
END;
$$;
CREATE OR REPLACE TRIGGER LocalStudy_count_insert BEFORE INSERT ON LocalStudy
    FOR EACH ROW EXECUTE FUNCTION LocalStudy_count();

-- Velto_Regist 'uid','marker',visit,'cycle','recist','who','comment','date': records the
-- judgement of one study, replacing an earlier one.
CREATE OR REPLACE PROCEDURE Velto_Regist(p_uid varchar, p_marker varchar, p_visit integer, p_cycle varchar,
                                         p_recist varchar, p_who varchar, p_comment varchar, p_date varchar)
LANGUAGE sql AS $$
    INSERT INTO VeltoJudge (Target_UID, Marker, Visit, Cycle, Recist_Judge, Who_Judge, Comment, Judge_Date)
    VALUES (p_uid, p_marker, p_visit, p_cycle, p_recist, p_who, p_comment, p_date)
    ON CONFLICT (Target_UID) DO UPDATE SET Marker = excluded.Marker, Visit = excluded.Visit,
        Cycle = excluded.Cycle, Recist_Judge = excluded.Recist_Judge, Who_Judge = excluded.Who_Judge,
        Comment = excluded.Comment, Judge_Date = excluded.Judge_Date;
$$;
