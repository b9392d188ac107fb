ALTER TABLE emp ADD COLUMN codunico int(11);
CREATE INDEX I_emp_codunico ON emp (codunico);
ALTER TABLE emp CHANGE codunico codunico int(11) NOT NULL AUTO_INCREMENT;
